// Writes one preference into the file it is given and is killed by the system at the last step of
// the write, the rename that puts Qt's copy of the file in its place: what a kill of the
// application in the middle of a write leaves. Exits with 77 where the system cannot stop it
// there (no seccomp filters, or an architecture this does not know).
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdio>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

using namespace pixoranda;

namespace {

constexpr int cannotStopThere = 77;

// Before any thread starts: the filter holds for every thread made after it.
bool killAtRename()
{
#if defined(__x86_64__)
    constexpr unsigned architecture = AUDIT_ARCH_X86_64;
    constexpr int renameCall = __NR_rename;
#elif defined(__aarch64__)
    constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
    constexpr int renameCall = __NR_renameat; // it has no rename() of its own
#else
    return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, renameCall, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program { static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s preferences-file\n", argv[0]);
        return 2;
    }
    if (!killAtRename())
        return cannotStopThere;
    QCoreApplication app(argc, argv);
    Preferences preferences(QString::fromLocal8Bit(argv[1]));
    preferences.setBool(QStringLiteral("killedWrite"), true);
    preferences.sync();
    return 0; // never reached: the write's rename ends the process
}
