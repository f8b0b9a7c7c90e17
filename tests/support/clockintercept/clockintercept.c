/* Test-only stand-in for the calls that set or steer the system clock. Loaded with LD_PRELOAD
 * into a program under test, it records every such call and never performs it.
 *
 *   TIVANEL_CLOCK_LOG     file that gets one line per call, appended:
 *                           clock_settime <sec>.<9-digit nsec>
 *                           clock_settime clock=<id> <sec>.<9-digit nsec>   (other clocks)
 *                           settimeofday <sec>.<6-digit usec>              ("-" without time)
 *                           adjtimex modes=0x<hex>
 *                           ntp_adjtime modes=0x<hex>
 *                           clock_adjtime modes=0x<hex>
 *                           clock_adjtime clock=<id> modes=0x<hex>          (other clocks)
 *                           adjtime <sec>.<6-digit usec>
 *   TIVANEL_CLOCK_REFUSE  "1": every recorded call fails with EPERM, and its line ends in
 *                         " refused". Otherwise the call reports success.
 *   TIVANEL_CLOCK_INSTANT "1": each line also gets " at <sec>.<9-digit nsec>", the real
 *                         clock when the call was entered (before " refused"): the time a
 *                         program hands over can then be held against the time it was
 *                         handed over at, which is how the accuracy of a set is measured.
 *
 * Calls that only read (adjtimex and friends with modes 0 or ADJ_OFFSET_SS_READ, adjtime with
 * no delta) go on to the real functions. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/timex.h>
#include <time.h>
#include <unistd.h>

static int refusing(void) {
    const char* v = getenv("TIVANEL_CLOCK_REFUSE");
    return v && strcmp(v, "1") == 0;
}

static int recordingInstant(void) {
    const char* v = getenv("TIVANEL_CLOCK_INSTANT");
    return v && strcmp(v, "1") == 0;
}

/* Appends the line and answers the call: 0, or -1 with EPERM when refusing. `at` is the real
 * clock read as the call was entered. */
static int recordAt(const char* line, const struct timespec* at) {
    const int refuse = refusing();
    const char* path = getenv("TIVANEL_CLOCK_LOG");
    const int saved = errno;
    if (path && *path) {
        char instant[48] = "";
        if (recordingInstant())
            snprintf(instant, sizeof instant, " at %lld.%09ld", (long long)at->tv_sec, at->tv_nsec);
        char buf[256];
        int n = snprintf(buf, sizeof buf, "%s%s%s\n", line, instant, refuse ? " refused" : "");
        if (n > (int)sizeof buf - 1)
            n = (int)sizeof buf - 1;
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t w =
                write(fd, buf, (size_t)n); /* one write: lines from several processes stay whole */
            (void)w;
            close(fd);
        }
    }
    if (refuse) {
        errno = EPERM;
        return -1;
    }
    errno = saved;
    return 0;
}

/* The real clock now: read first thing in every recorded call, so that the formatting and the
 * file's opening count against the interception, not against the program measured. */
static struct timespec now(void) {
    struct timespec t = {0, 0};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

static int readOnly(unsigned int modes) {
    return modes == 0 || modes == ADJ_OFFSET_SS_READ;
}

/* The state the clock is in, for a pretended successful adjtimex: fill `buf` as the real call
 * would, without changing anything. */
static int currentState(struct timex* buf) {
    int (*real)(struct timex*) = (int (*)(struct timex*))dlsym(RTLD_NEXT, "adjtimex");
    struct timex copy;
    memset(&copy, 0, sizeof copy);
    int state = real ? real(&copy) : TIME_OK;
    if (state < 0)
        return TIME_OK;
    copy.modes = buf->modes;
    *buf = copy;
    return state;
}

int clock_settime(clockid_t clock, const struct timespec* ts) {
    const struct timespec at = now();
    char line[128];
    const long long sec = (long long)ts->tv_sec;
    const long nsec = ts->tv_nsec;
    if (clock == CLOCK_REALTIME)
        snprintf(line, sizeof line, "clock_settime %lld.%09ld", sec, nsec);
    else
        snprintf(line, sizeof line, "clock_settime clock=%d %lld.%09ld", (int)clock, sec, nsec);
    return recordAt(line, &at);
}

int settimeofday(const struct timeval* tv, const struct timezone* tz) {
    const struct timespec at = now();
    (void)tz;
    char line[128];
    if (tv)
        snprintf(line, sizeof line, "settimeofday %lld.%06ld", (long long)tv->tv_sec,
                 (long)tv->tv_usec);
    else
        snprintf(line, sizeof line, "settimeofday -");
    return recordAt(line, &at);
}

static int adjust(const char* name, int clock, struct timex* buf, const struct timespec* at) {
    char line[128];
    if (clock == CLOCK_REALTIME)
        snprintf(line, sizeof line, "%s modes=0x%x", name, buf->modes);
    else
        snprintf(line, sizeof line, "%s clock=%d modes=0x%x", name, clock, buf->modes);
    if (recordAt(line, at) != 0)
        return -1;
    return currentState(buf);
}

int adjtimex(struct timex* buf) {
    if (readOnly(buf->modes)) {
        int (*real)(struct timex*) = (int (*)(struct timex*))dlsym(RTLD_NEXT, "adjtimex");
        if (!real) {
            errno = ENOSYS;
            return -1;
        }
        return real(buf);
    }
    const struct timespec at = now();
    return adjust("adjtimex", CLOCK_REALTIME, buf, &at);
}

int ntp_adjtime(struct timex* buf) {
    if (readOnly(buf->modes)) {
        int (*real)(struct timex*) = (int (*)(struct timex*))dlsym(RTLD_NEXT, "ntp_adjtime");
        if (!real) {
            errno = ENOSYS;
            return -1;
        }
        return real(buf);
    }
    const struct timespec at = now();
    return adjust("ntp_adjtime", CLOCK_REALTIME, buf, &at);
}

int clock_adjtime(clockid_t clock, struct timex* buf) {
    if (readOnly(buf->modes)) {
        int (*real)(clockid_t, struct timex*) =
            (int (*)(clockid_t, struct timex*))dlsym(RTLD_NEXT, "clock_adjtime");
        if (!real) {
            errno = ENOSYS;
            return -1;
        }
        return real(clock, buf);
    }
    const struct timespec at = now();
    return adjust("clock_adjtime", (int)clock, buf, &at);
}

int adjtime(const struct timeval* delta, struct timeval* olddelta) {
    if (!delta) {
        int (*real)(const struct timeval*, struct timeval*) =
            (int (*)(const struct timeval*, struct timeval*))dlsym(RTLD_NEXT, "adjtime");
        if (!real) {
            errno = ENOSYS;
            return -1;
        }
        return real(delta, olddelta);
    }
    const struct timespec at = now();
    char line[128];
    snprintf(line, sizeof line, "adjtime %lld.%06ld", (long long)delta->tv_sec,
             (long)delta->tv_usec);
    if (recordAt(line, &at) != 0)
        return -1;
    if (olddelta) {
        olddelta->tv_sec = 0;
        olddelta->tv_usec = 0;
    }
    return 0;
}
