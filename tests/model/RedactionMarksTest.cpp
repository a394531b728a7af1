#include "model/SensitiveInfo.h"

#include <gtest/gtest.h>
#include <initializer_list>

using namespace pixoranda;
using Kind = SensitiveRegion::Kind;

namespace {

void expectNear(const Rect& a, const Rect& b)
{
    EXPECT_NEAR(a.minX(), b.minX(), 1e-12);
    EXPECT_NEAR(a.minY(), b.minY(), 1e-12);
    EXPECT_NEAR(a.width(), b.width(), 1e-12);
    EXPECT_NEAR(a.height(), b.height(), 1e-12);
}

}

TEST(RedactionMarks, GrowsEachRegionByTwoPoints)
{
    const std::vector<SensitiveRegion> regions { { Kind::email, { 0.1, 0.1, 0.2, 0.05 } }, { Kind::card, { 0.5, 0.6, 0.1, 0.1 } } };
    const std::vector<Annotation> marks = SensitiveInfo::redactionMarks(regions, {}, AnnotationColor::purple, 200, 100);
    ASSERT_EQ(marks.size(), 2u);
    expectNear(marks[0].frame, { 0.09, 0.08, 0.22, 0.09 });
    expectNear(marks[1].frame, { 0.49, 0.58, 0.12, 0.14 });
    for (const Annotation& mark : marks) {
        EXPECT_EQ(mark.kind, AnnotationKind::redact);
        EXPECT_EQ(mark.color, AnnotationColor::purple);
        EXPECT_FALSE(mark.id.isNull());
        Annotation bare = Annotation::make(AnnotationKind::redact, mark.frame, AnnotationColor::purple);
        bare.id = mark.id;
        EXPECT_EQ(mark, bare); // every optional field absent
    }
    EXPECT_NE(marks[0].id, marks[1].id);
}

TEST(RedactionMarks, SkipsRegionsAnExistingRedactMarkCovers)
{
    const SensitiveRegion region { Kind::secret, { 0.1, 0.1, 0.2, 0.05 } };
    const Rect grown { 0.09, 0.08, 0.22, 0.09 };
    struct Case { const char* name; std::vector<Annotation> existing; size_t added; };
    for (const auto& [name, existing, added] : std::initializer_list<Case> {
             { "same frame within 0.001", { Annotation::make(AnnotationKind::redact, grown.offsetBy(0.0009, -0.0009), AnnotationColor::red) }, 0 },
             { "larger redact mark", { Annotation::make(AnnotationKind::redact, { 0, 0, 0.5, 0.5 }, AnnotationColor::red) }, 0 },
             { "redact mark just too far off", { Annotation::make(AnnotationKind::redact, grown.offsetBy(0.0011, 0), AnnotationColor::red) }, 1 },
             { "a box mark does not count", { Annotation::make(AnnotationKind::box, { 0, 0, 1, 1 }, AnnotationColor::red) }, 1 },
             { "no marks", {}, 1 } })
        EXPECT_EQ(SensitiveInfo::redactionMarks({ &region, 1 }, existing, AnnotationColor::black, 200, 100).size(), added) << name;
}

TEST(RedactionMarks, GivesNothingForAnInvalidSizeOrNoRegions)
{
    const std::vector<SensitiveRegion> regions { { Kind::ip, { 0.1, 0.1, 0.2, 0.05 } } };
    for (const auto& [width, height] : std::initializer_list<std::pair<double, double>> { { 0, 100 }, { 100, 0 }, { -5, 100 }, { NAN, 100 } })
        EXPECT_TRUE(SensitiveInfo::redactionMarks(regions, {}, AnnotationColor::black, width, height).empty());
    EXPECT_TRUE(SensitiveInfo::redactionMarks({}, {}, AnnotationColor::black, 200, 100).empty());
}

TEST(RedactionMarks, OverlappingRegionsGiveOneMarkEach)
{
    const std::vector<SensitiveRegion> regions { { Kind::email, { 0.1, 0.1, 0.2, 0.05 } }, { Kind::secret, { 0.15, 0.1, 0.2, 0.05 } },
                                                 { Kind::email, { 0.1, 0.1, 0.2, 0.05 } } };
    EXPECT_EQ(SensitiveInfo::redactionMarks(regions, {}, AnnotationColor::black, 200, 100).size(), 3u);
}
