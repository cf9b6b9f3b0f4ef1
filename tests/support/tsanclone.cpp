// Linked into the tests of the ThreadSanitizer build only (Linux).
//
// Qt 6 starts a child process with clone(CLONE_VM | CLONE_VFORK). ThreadSanitizer takes
// every clone() for a fork and does its bookkeeping for the child, which with CLONE_VM
// runs in the parent's own memory: from the first child process on, the parent's thread
// ignores synchronisation, races on it go unreported and its next new thread ends the
// test. This clone() serves exactly those calls with fork(), which ThreadSanitizer handles,
// and hands every other call (threads) to the next clone() in line.
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);

    constexpr int sharedMemoryChild = CLONE_VM | CLONE_VFORK;
    if ((flags & sharedMemoryChild) == sharedMemoryChild && !(flags & (CLONE_THREAD | CLONE_SETTLS))) {
        // The child runs fn on a copy of this stack and ends with its result, as the
        // caller's child would have; the caller reads how exec went from its own pipe.
        const pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid < 0)
            return -1;
        if (flags & CLONE_PIDFD) {
            const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
            if (pidfd < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return -1;
            }
            *reinterpret_cast<int *>(parentTid) = pidfd;
        }
        return pid;
    }
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const Clone next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
