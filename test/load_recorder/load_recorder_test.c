// The load recorder on its own, driven as qemu drives it: a stand-in for
// qemu's side of the plugin interface installs it, translates one
// instruction, and then hands it the requests and the loads of each case,
// as a guest's system calls and memory accesses. Each case's report must be
// exactly the bytes of the window that its loads covered. Built with
// AddressSanitizer where the compiler has it, which holds the recorder to
// the bounds of its own arrays.

#define _GNU_SOURCE  // memfd_create

#include "qemu_plugin_api.h"
#include "requests.h"

#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// qemu's side: what the recorder registers, kept to call it back. The
// access information is this stand-in's own encoding, which the recorder
// reads only through the two functions below: log2 of the size in the low
// bits, and a flag for a store.
enum { STORE = 0x10 };

static qemu_plugin_vcpu_tb_trans_cb_t on_translation;
static qemu_plugin_vcpu_syscall_cb_t on_syscall;
static qemu_plugin_vcpu_mem_cb_t on_access;
static void* access_userdata;
static int instruction;  // what the one instruction's handle points to

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb)
{
    (void)id;
    on_translation = cb;
}

size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb)
{
    (void)tb;
    return 1;
}

struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx)
{
    (void)tb, (void)idx;
    return (struct qemu_plugin_insn*)&instruction;
}

void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw,
                                      void* userdata)
{
    (void)insn, (void)flags;
    if (rw != QEMU_PLUGIN_MEM_RW) {
        fprintf(stderr, "the recorder must see loads and stores both, as qemu 7.2 needs\n");
        exit(1);
    }
    on_access = cb;
    access_userdata = userdata;
}

unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info)
{
    return info & 0xf;
}

bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info)
{
    return (info & STORE) != 0;
}

void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_syscall_cb_t cb)
{
    (void)id;
    on_syscall = cb;
}

// A guest's request, its arguments as qemu hands them over: a 32-bit
// guest's sign-extended.
static void request(uint64_t what, uint64_t first, uint64_t second)
{
    on_syscall(0, 0, 20, LOAD_RECORDER_MARK, what, first, second, 0, 0, 0, 0);
}

// A 32-bit guest's pointer with its top bit set, as its system call hands
// it over.
#define SIGN_EXTENDED(pointer) (UINT64_C(0xffffffff00000000) | (pointer))

// A case: the guest's pointer width, the window it watches and the
// accesses it makes, and the report they must give.
struct access {
    uint64_t address;
    unsigned size_shift;
    bool store;
};

enum { most_accesses = 8 };

struct test_case {
    const char* name;
    unsigned pointer_bytes;
    uint64_t window_start;  // as the guest's pointer
    uint64_t window_length;
    struct access accesses[most_accesses];  // up to the first at address 0
    const char* report;                     // the runs, without the end line
};

// Across each edge of the window at 0x1010 of 0x20 bytes, a load of each
// width: one with its last byte the window's first, one inside, one with
// its first byte the window's last, and one just outside each edge.
#define ACROSS_THE_EDGES(shift)                                                                 \
    {                                                                                           \
        {0x1010 - (1U << (shift)) + 1, shift, false}, {0x1010 - (1U << (shift)), shift, false}, \
            {0x1018, shift, false}, {0x102f, shift, false}, {0x1030, shift, false},             \
    }

static const struct test_case cases[] = {
    {"a 1-byte load at each edge", 8, 0x1010, 0x20, ACROSS_THE_EDGES(0), "0 1\n8 9\n31 32\n"},
    {"a 2-byte load across each edge", 8, 0x1010, 0x20, ACROSS_THE_EDGES(1), "0 1\n8 10\n31 32\n"},
    {"a 4-byte load across each edge", 8, 0x1010, 0x20, ACROSS_THE_EDGES(2), "0 1\n8 12\n31 32\n"},
    {"an 8-byte load across each edge", 8, 0x1010, 0x20, ACROSS_THE_EDGES(3), "0 1\n8 16\n31 32\n"},
    {"a 16-byte load across each edge", 8, 0x1010, 0x20, ACROSS_THE_EDGES(4), "0 1\n8 24\n31 32\n"},
    {"a 16-byte load over the whole of a shorter window",
     8,
     0x1010,
     0x4,
     {{0x1008, 4, false}},
     "0 4\n"},
    {"loads next to each other are one run, stores none",
     8,
     0x1010,
     0x20,
     {{0x1010, 2, false}, {0x1014, 2, false}, {0x1018, 3, true}, {0x101c, 0, true}},
     "0 8\n"},
    {"nothing loaded", 8, 0x1010, 0x20, {{0x1000, 4, false}, {0x1030, 4, false}}, ""},
    {"an empty window", 8, 0x1010, 0, {{0x1000, 4, false}, {0x1010, 4, false}}, ""},
    // A 32-bit guest's window above 2 GiB: its address comes sign-extended,
    // its loads' addresses not.
    {"a 32-bit guest's window above 2 GiB",
     4,
     SIGN_EXTENDED(0xa0000010),
     0x20,
     {{0xa000000c, 3, false}, {0xa0000018, 2, false}, {0xa000002e, 2, false}},
     "0 4\n8 12\n30 32\n"},
    {"a 32-bit guest's window across 2 GiB",
     4,
     0x7ffffff0,
     0x20,
     {{0x7ffffffc, 3, false}, {0x80000008, 4, false}},
     "12 20\n24 32\n"},
    {"a 64-bit guest's window above 4 GiB",
     8,
     UINT64_C(0x7fff00001010),
     0x20,
     {{UINT64_C(0x7fff0000100c), 3, false}, {UINT64_C(0x7fff0000102c), 4, false}},
     "0 4\n28 32\n"},
};

// What the recorder wrote to fd since it was last emptied.
static char* contents(int fd)
{
    static char text[4096];
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got < 0) {
        perror("pread");
        exit(1);
    }
    text[got] = '\0';
    return text;
}

static void empty(int fd)
{
    if (ftruncate(fd, 0) != 0) {
        perror("ftruncate");
        exit(1);
    }
}

int main(void)
{
    if (qemu_plugin_install(0, NULL, 0, NULL) != 0 || on_translation == NULL ||
        on_syscall == NULL) {
        fprintf(stderr, "the recorder did not install itself\n");
        return 1;
    }
    on_translation(0, NULL);
    if (on_access == NULL) {
        fprintf(stderr, "the recorder registered no callback for the instruction's accesses\n");
        return 1;
    }
    const int fd = memfd_create("load-recorder-report", MFD_CLOEXEC);
    if (fd < 0) {
        perror("memfd_create");
        return 1;
    }
    int failed = 0;
    const size_t count = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < count; ++i) {
        const struct test_case* c = &cases[i];
        empty(fd);
        request(LOAD_RECORDER_OPEN, (uint64_t)fd, c->pointer_bytes);
        if (strcmp(contents(fd), LOAD_RECORDER_HELLO) != 0) {
            fprintf(stderr, "%s: the recorder answered \"%s\"\n", c->name, contents(fd));
            return 1;
        }
        empty(fd);
        request(LOAD_RECORDER_WATCH, c->window_start, c->window_length);
        for (size_t a = 0; a < most_accesses && c->accesses[a].address != 0; ++a) {
            const struct access* access = &c->accesses[a];
            on_access(0, access->size_shift | (access->store ? STORE : 0), access->address,
                      access_userdata);
        }
        request(LOAD_RECORDER_REPORT, 0, 0);
        char expected[256];
        snprintf(expected, sizeof expected, "%s%s", c->report, LOAD_RECORDER_END);
        const char* report = contents(fd);
        if (strcmp(report, expected) != 0) {
            fprintf(stderr, "%s: the recorder reported\n%sexpected\n%s", c->name, report, expected);
            ++failed;
        }
    }
    printf("%zu cases, %d with the wrong report\n", count, failed);
    return failed == 0 ? 0 : 1;
}
