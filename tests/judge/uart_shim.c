/* For the judge only: libticables opens a serial cable only on a device that says it is a
   UART. A pseudo-terminal says it is none, so this preloaded ioctl answers TIOCGSERIAL as a
   16550A would; every other request goes to the C library as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (request == TIOCGSERIAL) {
        struct serial_struct* info = (struct serial_struct*)arg;
        memset(info, 0, sizeof *info);
        info->type = PORT_16550A;
        return 0;
    }
    if (request == TIOCSSERIAL) return 0;
    int (*next)(int, unsigned long, ...) = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return next(fd, request, arg);
}
