// A laptop's lid for a virtual machine: a uinput device named "Lid Switch" that reports SW_LID, as the
// ACPI lid of a real laptop does, so that logind watches it and handles its closing.
//
//   virtual-lid        reads "close" and "open" lines from standard input and reports each as the lid's
//                      new state; prints "ready" once the device exists, and removes it at the end of input
#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "virtual-lid: %s: %s\n", what, std::strerror(errno));
    return 1;
}

bool emit(int device, unsigned short type, unsigned short code, int value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return write(device, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

} // namespace

int main() {
    const int device = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (device < 0)
        return fail("cannot open /dev/uinput");
    if (ioctl(device, UI_SET_EVBIT, EV_SW) < 0 || ioctl(device, UI_SET_SWBIT, SW_LID) < 0)
        return fail("cannot declare the lid switch");
    uinput_setup setup{};
    setup.id.bustype = BUS_HOST;
    setup.id.vendor = 0x1;
    setup.id.product = 0x5;
    std::snprintf(setup.name, sizeof setup.name, "Lid Switch");
    if (ioctl(device, UI_DEV_SETUP, &setup) < 0 || ioctl(device, UI_DEV_CREATE) < 0)
        return fail("cannot create the device");
    std::printf("ready\n");
    std::fflush(stdout);

    for (std::string line; std::getline(std::cin, line);) {
        const int shut = line == "close" ? 1 : line == "open" ? 0 : -1;
        if (shut < 0) {
            std::fprintf(stderr, "virtual-lid: unknown request '%s'\n", line.c_str());
            continue;
        }
        if (!emit(device, EV_SW, SW_LID, shut) || !emit(device, EV_SYN, SYN_REPORT, 0))
            return fail("cannot report the lid");
        std::printf("%s\n", shut ? "closed" : "opened");
        std::fflush(stdout);
    }
    ioctl(device, UI_DEV_DESTROY);
    close(device);
    return 0;
}
