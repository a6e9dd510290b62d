/* The least a request server can do, for the request benchmarks to measure against: wait with
 * inotify for files closed after writing or moved into one folder, and read and delete each *.PAR
 * file. With "exclusive", each request also takes the steps that a request taken alone needs: it
 * is read under a write lease (nobody else holds it), the lease is let go while its command would
 * run and taken again before the delete (nobody holds it now), and the name is looked up again
 * (it still leads to the file read). Prints "ready" once the watch is armed.
 * Usage: inotify_floor FOLDER [exclusive] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

static int is_request(const char *name)
{
    size_t n = strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".PAR") == 0;
}

static void take_exclusive(int dir, const char *name)
{
    char data[65536];
    struct stat st, again;
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOATIME);
    if (fd < 0)
        return;
    if (fstat(fd, &st) == 0 && fcntl(fd, F_SETSIG, SIGURG) == 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        while (read(fd, data, sizeof data) > 0) {
        }
        fcntl(fd, F_SETLEASE, F_UNLCK);
        if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0 && fstatat(dir, name, &again, 0) == 0 &&
            again.st_ino == st.st_ino && again.st_dev == st.st_dev) {
            close(fd); /* before the delete: an open file deleted is kept on the file system's orphan list */
            unlinkat(dir, name, 0);
            return;
        }
    }
    close(fd);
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
    if (argc != 2 && !(argc == 3 && strcmp(argv[2], "exclusive") == 0))
        return 2;
    void (*const serve)(int, const char *) = argc == 3 ? take_exclusive : take;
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
                serve(dir, event->name);
        }
    }
}
