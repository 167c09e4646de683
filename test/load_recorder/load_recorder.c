// A qemu TCG plugin that records which bytes of a window of memory the
// guest program loads, for the read tests of the builds that run under
// qemu-user, where valgrind cannot. It sees every load of every guest
// instruction, the program's own compiled code as it runs, and is asked
// what to watch through the requests of requests.h. One thread: the read
// tests start none.

#define _POSIX_C_SOURCE 200809L  // pwrite

#include "qemu_plugin_api.h"
#include "requests.h"

#include <errno.h>
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = 1;

static int report_fd = -1;
// A 32-bit guest's system call arguments reach the plugin sign-extended,
// its load addresses not: both are cut to the guest's width.
static uint64_t address_mask = UINT64_MAX;
static uint64_t window_start;
static uint64_t window_length;
static unsigned char* loaded;  // a flag for each byte of the window
static bool watching;

static void on_load(unsigned int vcpu_index, qemu_plugin_meminfo_t info, uint64_t vaddr,
                    void* userdata)
{
    (void)vcpu_index;
    (void)userdata;
    if (!watching || qemu_plugin_mem_is_store(info)) {
        return;
    }
    const uint64_t size = UINT64_C(1) << qemu_plugin_mem_size_shift(info);
    for (uint64_t i = 0; i < size; ++i) {
        const uint64_t offset = (vaddr + i - window_start) & address_mask;
        if (offset < window_length) {
            loaded[offset] = 1;
        }
    }
}

// For loads and stores both, which on_load tells apart: qemu 7.2 calls a
// callback registered for loads alone on stores instead.
static void on_translation(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    const size_t instructions = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < instructions; ++i) {
        qemu_plugin_register_vcpu_mem_cb(qemu_plugin_tb_get_insn(tb, i), on_load,
                                         QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_RW, NULL);
    }
}

// A request the recorder cannot carry out ends the process: a test that
// goes on without it must not pass for one that was checked. error is the
// errno of the call that failed, or 0.
static void fail(const char* what, int error)
{
    fprintf(stderr, "load recorder: %s%s%s\n", what, error ? ": " : "",
            error ? strerror(error) : "");
    _exit(125);
}

static void report(const char* text, size_t size)
{
    if (pwrite(report_fd, text, size, 0) != (ssize_t)size) {
        fail("pwrite", errno);
    }
}

static void report_runs(void)
{
    char* text = NULL;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == NULL) {
        fail("open_memstream", errno);
    }
    uint64_t first = 0;
    while (first < window_length) {
        uint64_t past = first;
        while (past < window_length && loaded[past]) {
            ++past;
        }
        if (past > first) {
            fprintf(out, "%" PRIu64 " %" PRIu64 "\n", first, past);
        }
        first = past + 1;
    }
    fputs(LOAD_RECORDER_END, out);
    if (fclose(out) != 0) {
        fail("the report", errno);
    }
    report(text, size);
    free(text);
}

static void on_syscall(qemu_plugin_id_t id, unsigned int vcpu_index, int64_t num, uint64_t mark,
                       uint64_t request, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                       uint64_t a7, uint64_t a8)
{
    (void)id, (void)vcpu_index, (void)num, (void)a5, (void)a6, (void)a7, (void)a8;
    if (mark != LOAD_RECORDER_MARK) {
        return;
    }
    switch (request) {
    case LOAD_RECORDER_OPEN:
        report_fd = (int)a3;
        address_mask = a4 >= 8 ? UINT64_MAX : (UINT64_C(1) << (8 * a4)) - 1;
        report(LOAD_RECORDER_HELLO, strlen(LOAD_RECORDER_HELLO));
        break;
    case LOAD_RECORDER_WATCH:
        free(loaded);
        window_start = a3 & address_mask;
        window_length = a4 & address_mask;
        loaded = calloc(window_length ? window_length : 1, 1);
        if (loaded == NULL) {
            fail("calloc", errno);
        }
        watching = true;
        break;
    case LOAD_RECORDER_REPORT:
        if (!watching) {
            fail("a report asked for with nothing watched", 0);
        }
        watching = false;
        report_runs();
        break;
    default:
        break;
    }
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv)
{
    (void)info, (void)argc, (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translation);
    qemu_plugin_register_vcpu_syscall_cb(id, on_syscall);
    return 0;
}
