// Two measurements of a program from outside, through the X server.
//
//   xprobe [-t SECONDS] PROGRAM [ARGS...]
//     Starts PROGRAM and prints one line, "map_ms paint_ms cpu_ms pid": the time from exec to its first
//     top-level window being mapped, to the first drawing into that window, and the CPU time the program
//     had used when the window was mapped (load on a shared machine stretches the wall-clock times, much
//     less this one). The program is left running; the caller ends it. Its standard output goes to our
//     standard error, so that a caller reading our output to its end does not wait for the program.
//
//   xprobe --drawing WINDOW SECONDS
//     Watches the drawing into WINDOW (an X window id) for SECONDS and prints "rectangles pixels": how many
//     rectangles were drawn (Qt puts each repainted rectangle of its backing store separately) and their
//     total area.
//
// How the start-up is seen: before starting the program we select SubstructureNotify on the root window,
// so the X server tells us about every window created at the top level (a client's window is created as
// a child of the root; the window manager reparents it into its frame only later, at MapRequest). On each
// such CreateNotify we select StructureNotify and PropertyChange on the new window, so we hear its own
// MapNotify wherever it has been reparented to, and its _NET_WM_PID. Windows that carry the child's PID get
// a DAMAGE object at the "non-empty" level, which reports the first drawing into the window once (Qt
// creates its windows with no background, so the server paints nothing on its own: the first damage is
// Qt's first frame). The times are CLOCK_MONOTONIC, taken right before fork() and when the event is read;
// the X server is local, so an event reaches us well under a millisecond after it happens.
// The drawing is watched with a DAMAGE object at the "raw rectangles" level, which reports every drawing
// operation's rectangle.
#define _GNU_SOURCE
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// The two DAMAGE requests we need, sent raw: the headers of libxcb-damage are not installed everywhere.
static xcb_extension_t damage_ext = {"DAMAGE", 0};
enum { DamageQueryVersion = 0, DamageCreate = 1, DamageReportRawRectangles = 0, DamageReportNonEmpty = 3 };

typedef struct {
    uint8_t major_opcode, minor_opcode;
    uint16_t length;
    uint32_t client_major, client_minor;
} damage_query_version_request;

typedef struct {
    uint8_t major_opcode, minor_opcode;
    uint16_t length;
    uint32_t damage, drawable;
    uint8_t level, pad[3];
} damage_create_request;

// Sends one DAMAGE request; `checked` makes its error come back to the caller instead of the event queue.
static unsigned send_raw(xcb_connection_t* c, int opcode, int isvoid, int checked, void* req, size_t len) {
    xcb_protocol_request_t proto = {.count = 2, .ext = &damage_ext, .opcode = opcode, .isvoid = isvoid};
    struct iovec parts[4];
    parts[2].iov_base = req;
    parts[2].iov_len = len;
    parts[3].iov_base = 0;
    parts[3].iov_len = -len & 3;
    return xcb_send_request(c, checked ? XCB_REQUEST_CHECKED : 0, parts + 2, &proto);
}

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

static xcb_connection_t* conn;
static xcb_atom_t net_wm_pid;
static pid_t child;
static uint8_t damage_event = 0;
static xcb_window_t ours = XCB_NONE; // the first of the child's windows that was mapped
static double t_start, t_map = -1, t_paint = -1, cpu_map = -1;

// The CPU time the child's threads have used so far, in milliseconds (schedstat counts nanoseconds).
static double child_cpu_ms(void) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)child);
    DIR* dir = opendir(path);
    if (!dir)
        return -1;
    double total = 0;
    struct dirent* entry;
    while ((entry = readdir(dir))) {
        if (entry->d_name[0] == '.')
            continue;
        char file[300];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", (int)child, entry->d_name);
        FILE* f = fopen(file, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (f)
            fclose(f);
    }
    closedir(dir);
    return total;
}

// Windows of the child's that already have a damage object; a program makes only a handful.
static xcb_window_t watched[64];
static int n_watched;

static int window_pid(xcb_window_t w) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1), NULL);
    int pid = -1;
    if (r && r->type == XCB_ATOM_CARDINAL && r->format == 32 && xcb_get_property_value_length(r) == 4)
        pid = (int)*(uint32_t*)xcb_get_property_value(r);
    free(r);
    return pid;
}

static int is_watched(xcb_window_t w) {
    for (int i = 0; i < n_watched; ++i)
        if (watched[i] == w)
            return 1;
    return 0;
}

static void map_seen(xcb_window_t w, double t) {
    if (t_map < 0) {
        t_map = t;
        ours = w;
        cpu_map = child_cpu_ms();
    }
}

// Called when a window may have become ours (created, or its _NET_WM_PID just set).
static void consider(xcb_window_t w) {
    if (is_watched(w) || n_watched == (int)(sizeof watched / sizeof *watched) || window_pid(w) != child)
        return;
    watched[n_watched++] = w;
    if (damage_event) {
        damage_create_request req = {0, DamageCreate, 0, xcb_generate_id(conn), w, DamageReportNonEmpty, {0}};
        send_raw(conn, DamageCreate, 1, 0, &req, sizeof req);
    }
    // A map that happened before we looked is caught here, at the cost of a later time stamp.
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), NULL);
    if (a && a->map_state != XCB_MAP_STATE_UNMAPPED)
        map_seen(w, now_ms());
    free(a);
    xcb_flush(conn);
}

static void start_damage(void) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &damage_ext);
    if (ext && ext->present) {
        damage_query_version_request req = {0, DamageQueryVersion, 0, 1, 1};
        xcb_generic_error_t* err = NULL;
        free(xcb_wait_for_reply(conn, send_raw(conn, DamageQueryVersion, 0, 1, &req, sizeof req), &err));
        free(err);
        damage_event = ext->first_event;
    }
}

// Reports every drawing operation on `window` for `seconds`: prints "rectangles pixels".
static int count_drawing(xcb_window_t window, double seconds) {
    if (!damage_event) {
        fprintf(stderr, "xprobe: the X server has no DAMAGE extension\n");
        return 2;
    }
    damage_create_request create = {
        0, DamageCreate, 0, xcb_generate_id(conn), window, DamageReportRawRectangles, {0}};
    const xcb_void_cookie_t cookie = {send_raw(conn, DamageCreate, 1, 1, &create, sizeof create)};
    xcb_generic_error_t* err = xcb_request_check(conn, cookie);
    if (err) {
        fprintf(stderr, "xprobe: cannot watch window 0x%x\n", window);
        free(err);
        return 2;
    }
    // A new DAMAGE object on a shown window first reports the whole window, though nothing was drawn;
    // that report came before the reply to the check above, so it is in the queue now.
    for (xcb_generic_event_t* e; (e = xcb_poll_for_queued_event(conn));)
        free(e);

    long rectangles = 0;
    double pixels = 0;
    const double deadline = now_ms() + seconds * 1000;
    struct pollfd pfd = {xcb_get_file_descriptor(conn), POLLIN, 0};
    for (;;) {
        const double left = deadline - now_ms();
        if (left <= 0 || xcb_connection_has_error(conn))
            break;
        xcb_generic_event_t* e = xcb_poll_for_event(conn);
        if (!e) {
            poll(&pfd, 1, (int)left + 1);
            continue;
        }
        if ((e->response_type & 0x7f) == damage_event) {
            // DamageNotify: the drawn rectangle is at bytes 16..23 (x, y: INT16; width, height: CARD16).
            const uint16_t* area = (const uint16_t*)((const char*)e + 16);
            ++rectangles;
            pixels += (double)area[2] * area[3];
        }
        free(e);
    }
    printf("%ld %.0f\n", rectangles, pixels);
    return 0;
}

int main(int argc, char** argv) {
    double timeout_s = 20;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-t") == 0) {
        timeout_s = atof(argv[2]);
        first = 3;
    }
    const int drawing_mode = argc == 4 && strcmp(argv[1], "--drawing") == 0;
    if (first >= argc || (!drawing_mode && argv[first][0] == '-')) {
        fprintf(stderr, "usage: %s [-t SECONDS] PROGRAM [ARGS...]\n       %s --drawing WINDOW SECONDS\n",
                argv[0], argv[0]);
        return 2;
    }
    conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn)) {
        fprintf(stderr, "xprobe: cannot open the display\n");
        return 2;
    }
    start_damage();
    if (drawing_mode)
        return count_drawing((xcb_window_t)strtoul(argv[2], NULL, 0), atof(argv[3]));

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    net_wm_pid = atom(conn, "_NET_WM_PID");

    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the server has applied the mask before the child can create anything.
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL));

    t_start = now_ms();
    child = fork();
    if (child == 0) {
        // The program's output goes with ours to standard error: our standard output is often a pipe that
        // the caller reads to its end, which must not wait for the program.
        dup2(2, 1);
        execvp(argv[first], argv + first);
        fprintf(stderr, "xprobe: cannot run %s: %s\n", argv[first], strerror(errno));
        _exit(127);
    }
    if (child < 0) {
        perror("fork");
        return 2;
    }

    const double deadline = t_start + timeout_s * 1000;
    struct pollfd pfd = {xcb_get_file_descriptor(conn), POLLIN, 0};
    while (t_map < 0 || (damage_event && t_paint < 0)) {
        xcb_generic_event_t* e = xcb_poll_for_event(conn);
        if (!e) {
            if (xcb_connection_has_error(conn))
                break;
            double left = deadline - now_ms();
            if (left <= 0)
                break;
            poll(&pfd, 1, (int)left + 1);
            continue;
        }
        const double t = now_ms();
        const uint8_t type = e->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            xcb_create_notify_event_t* ce = (xcb_create_notify_event_t*)e;
            if (!ce->override_redirect) {
                uint32_t m = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(conn, ce->window, XCB_CW_EVENT_MASK, &m);
                consider(ce->window);
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            xcb_property_notify_event_t* pe = (xcb_property_notify_event_t*)e;
            if (pe->atom == net_wm_pid)
                consider(pe->window);
        } else if (type == XCB_MAP_NOTIFY) {
            xcb_map_notify_event_t* me = (xcb_map_notify_event_t*)e;
            // With StructureNotify on the window itself, event == window.
            if (me->event == me->window && is_watched(me->window))
                map_seen(me->window, t);
        } else if (damage_event && type == damage_event) {
            // drawable is at the same offset as in the protocol's DamageNotify event (bytes 4..7).
            const xcb_window_t drawable = ((uint32_t*)e)[1];
            if (t_paint < 0 && t_map >= 0 && drawable == ours)
                t_paint = t;
            else if (t_paint < 0 && t_map < 0 && is_watched(drawable))
                t_paint = t; // drawn before the map was seen: keep it, the map time follows
        }
        free(e);
    }
    if (t_map < 0) {
        fprintf(stderr, "xprobe: no window of pid %d was mapped within %.0f s\n", (int)child, timeout_s);
        kill(child, SIGKILL);
        return 1;
    }
    // With XPROBE_TRACE set, the absolute times too, to line up with time stamps the program prints.
    if (getenv("XPROBE_TRACE"))
        fprintf(stderr, "xprobe: exec %.1f map %.1f paint %.1f (CLOCK_MONOTONIC ms)\n", t_start, t_map,
                t_paint);
    printf("%.1f %.1f %.1f %d\n", t_map - t_start, t_paint < 0 ? -1.0 : t_paint - t_start, cpu_map,
           (int)child);
    return 0;
}
