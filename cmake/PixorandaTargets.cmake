# One static library per folder of src/: pixoranda_<folder>, built from every .cpp in it.
# Includes are written from src/ down ("model/Geometry.h").
function(pixoranda_library folder)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    # An executable's main.cpp belongs to the executable, not to the folder's library.
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(pixoranda_${folder} STATIC ${sources})
    target_include_directories(pixoranda_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pixoranda_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# Tests of one folder: tests/<folder>/*Test.cpp make test_<folder>, run headless (offscreen Qt);
# *X11Test.cpp make test_<folder>_x11, labelled x11 (and X11_LABELS), run one at a time on the
# display ./test starts.
function(pixoranda_tests folder)
    cmake_parse_arguments(ARG "" "" "LIBS;X11_LABELS" ${ARGN})
    file(GLOB all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    file(GLOB x11_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*X11Test.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
    set(headless_tests ${all_tests})
    if(x11_tests)
        list(REMOVE_ITEM headless_tests ${x11_tests})
    endif()
    if(headless_tests)
        add_executable(test_${folder} ${headless_tests} ${helpers})
        target_link_libraries(test_${folder} PRIVATE ${ARG_LIBS} pixoranda_test_support)
        target_include_directories(test_${folder} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        gtest_discover_tests(test_${folder} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS headless)
    endif()
    if(x11_tests)
        add_executable(test_${folder}_x11 ${x11_tests} ${helpers})
        target_link_libraries(test_${folder}_x11 PRIVATE ${ARG_LIBS} pixoranda_test_support)
        target_include_directories(test_${folder}_x11 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        gtest_discover_tests(test_${folder}_x11 DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS x11 RESOURCE_LOCK x11display)
        if(ARG_X11_LABELS)
            # Discovered tests take their properties as one flat list, so a second label is set
            # once they are known: ctest reads this file after the discovery's own.
            set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/test_${folder}_x11_labels.cmake)
            file(WRITE ${labels_file} "if(test_${folder}_x11_TESTS)\n"
                "    set_tests_properties(\${test_${folder}_x11_TESTS} PROPERTIES LABELS \"x11;${ARG_X11_LABELS}\")\n"
                "endif()\n")
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
        endif()
    endif()
endfunction()

# Tests of `target` whose names match `pattern` get `value` for the ctest `property`, once the
# discovery has named them: ctest reads this file after the discovery's own.
function(pixoranda_test_property target pattern property value)
    string(MAKE_C_IDENTIFIER "${pattern}_${property}_${value}" tag)
    set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_${tag}.cmake)
    file(WRITE ${properties_file} "foreach(name IN LISTS ${target}_TESTS)\n"
        "    if(name MATCHES \"${pattern}\")\n"
        "        set_tests_properties(\"\${name}\" PROPERTIES ${property} \"${value}\")\n"
        "    endif()\n"
        "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()

# Tests of `target` whose names match `pattern` hold the ctest resource `lock` while they run:
# those that own a well-known name on the session bus all tests share take turns.
function(pixoranda_test_lock target pattern lock)
    pixoranda_test_property(${target} "${pattern}" RESOURCE_LOCK ${lock})
endfunction()

# Tests of `target` whose names match `pattern` measure the peak memory of their process (or of the
# application they start). Under AddressSanitizer the freed memory it holds back, to catch late
# uses of it, would count as theirs: they run without that quarantine.
function(pixoranda_test_measures_memory target pattern)
    if(PIXORANDA_SANITIZE STREQUAL "address")
        pixoranda_test_property(${target} "${pattern}" ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::quarantine_size_mb=0")
    endif()
endfunction()
