/* The least a request server can do, for bench/request_turnaround.py to measure against: wait
 * with inotify for files closed after writing or moved into one folder, and read and delete each
 * *.PAR file. Prints "ready" once the watch is armed. Usage: inotify_floor FOLDER */
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

static int is_request(const char *name)
{
    size_t n = strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".PAR") == 0;
}

static void take(int dir, const char *name)
{
    char data[65536];
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (read(fd, data, sizeof data) > 0) {
    }
    close(fd);
    unlinkat(dir, name, 0);
}

int main(int argc, char **argv)
{
    char events[64 * (sizeof(struct inotify_event) + NAME_MAX + 1)]
        __attribute__((aligned(__alignof__(struct inotify_event))));
    if (argc != 2)
        return 2;
    int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int watch = inotify_init1(IN_CLOEXEC);
    if (dir < 0 || watch < 0 || inotify_add_watch(watch, argv[1], IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0)
        return 1;
    puts("ready");
    fflush(stdout);
    for (;;) {
        ssize_t n = read(watch, events, sizeof events);
        if (n <= 0)
            return 1;
        for (char *at = events; at < events + n;) {
            const struct inotify_event *event = (const struct inotify_event *)at;
            at += sizeof(struct inotify_event) + event->len;
            if (event->len > 0 && !(event->mask & IN_ISDIR) && is_request(event->name))
                take(dir, event->name);
        }
    }
}
