/* A plain hidapi program: enumerate the default device set, connect, rewrite
 * the identity of a mouse, restart it and find it again under the new vendor
 * and product id. Built once against the in-process emulator and once against
 * the real hidapi-hidraw over the umockdev testbed. */
#include <hidapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

#define OLD_VID 0x248A
#define OLD_PID 0x5B2F
#define NEW_VID 0x1A2B
#define NEW_PID 0x0C3D

static int failures;

#define EXPECT(cond)                                                           \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                        \
        }                                                                      \
    } while (0)

static void sleep_ms(int ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* Path of the vendor collection (usage page 0xFF00) of a device, or NULL. */
static char *vendor_path(unsigned short vid, unsigned short pid) {
    struct hid_device_info *devs = hid_enumerate(vid, pid), *d;
    char *path = NULL;
    for (d = devs; d && !path; d = d->next)
        if (d->usage_page == 0xFF00)
            path = strdup(d->path);
    hid_free_enumeration(devs);
    return path;
}

/* One command and its answer. `numbered`: the interface numbers its reports,
 * so report id 10 leads the write; otherwise a report id 0 leads it. */
static int exchange(hid_device *h, int numbered, const unsigned char *cmd, size_t n,
                    unsigned char *reply) {
    unsigned char buf[65];
    memset(buf, 0, sizeof buf);
    memcpy(buf + (numbered ? 0 : 1), cmd, n);
    int len = numbered ? 64 : 65;
    if (hid_write(h, buf, (size_t)len) != len) {
        fprintf(stderr, "write: %ls\n", hid_error(h));
        return -1;
    }
    int r = hid_read_timeout(h, reply, 64, 1000);
    if (r != 64 || reply[0] != 10 || reply[1] != cmd[1]) {
        fprintf(stderr, "no answer to 0x%02X (%d)\n", cmd[1], r);
        return -1;
    }
    return 0;
}

int main(void) {
    unsigned char reply[64];
    EXPECT(hid_init() == 0);

    /* The default set: two mice and a dongle, each with a vendor collection. */
    char *p8k = vendor_path(OLD_VID, 0x5B30), *pdongle = vendor_path(OLD_VID, 0x5B31);
    char *path = vendor_path(OLD_VID, OLD_PID);
    EXPECT(path && p8k && pdongle);
    if (!path || !p8k)
        return 1;

    /* Unnumbered reports: a leading 0, and a connect reply with the KRV310 signature. */
    hid_device *h = hid_open_path(p8k);
    EXPECT(h != NULL);
    if (h) {
        const unsigned char connect[] = {10, 0x55};
        EXPECT(exchange(h, 0, connect, sizeof connect, reply) == 0);
        EXPECT(reply[2] == 0x55 && reply[3] == 0xAA &&
               reply[5] == ((0x55 + 0xAA + reply[4]) & 0xFF));
        hid_close(h);
    }

    h = hid_open_path(path);
    EXPECT(h != NULL);
    if (!h)
        return 1;
    const unsigned char connect[] = {10, 0x55};
    const unsigned char chip[] = {10, 0x56};
    const unsigned char set_vid[] = {10, 0x51, 0, NEW_VID >> 8, NEW_VID & 0xFF};
    const unsigned char set_pid[] = {10, 0x51, 1, NEW_PID >> 8, NEW_PID & 0xFF};
    const unsigned char set_product[] = {10, 0x51, 3, 12,  3, 'P', 0, 'r',
                                         0,  'o',  0, 'b', 0, 'e', 0};
    const unsigned char reboot[] = {10, 0x53, 0};
    EXPECT(exchange(h, 1, connect, sizeof connect, reply) == 0);
    EXPECT(exchange(h, 1, chip, sizeof chip, reply) == 0 && reply[2] == 0);
    EXPECT(exchange(h, 1, set_vid, sizeof set_vid, reply) == 0 && reply[2] == 0 && reply[3] == 0);
    EXPECT(exchange(h, 1, set_pid, sizeof set_pid, reply) == 0 && reply[2] == 1 && reply[3] == 0);
    EXPECT(exchange(h, 1, set_product, sizeof set_product, reply) == 0 && reply[3] == 0);
    /* The identity shows only after the restart. */
    char *still = vendor_path(OLD_VID, OLD_PID);
    EXPECT(still != NULL);
    free(still);
    EXPECT(exchange(h, 1, reboot, sizeof reboot, reply) == 0 && reply[2] == 0 && reply[3] == 0);
    hid_close(h);

    char *found = NULL;
    for (int i = 0; i < 50 && !found; ++i) {
        sleep_ms(200);
        found = vendor_path(NEW_VID, NEW_PID);
    }
    EXPECT(found != NULL);
    if (!found)
        return 1;
    EXPECT(strcmp(found, path) != 0);
    char *old = vendor_path(OLD_VID, OLD_PID);
    EXPECT(old == NULL);
    free(old);

    /* A device that has just appeared may be listed a moment before its node
       can be opened (as udev settles permissions); programs try again briefly. */
    h = hid_open_path(found);
    for (int i = 0; i < 20 && !h; ++i) {
        sleep_ms(50);
        h = hid_open_path(found);
    }
    EXPECT(h != NULL);
    if (h) {
        wchar_t product[64];
        EXPECT(exchange(h, 1, connect, sizeof connect, reply) == 0);
        EXPECT(hid_get_product_string(h, product, 64) == 0 && wcscmp(product, L"Probe") == 0);
        hid_close(h);
    }
    free(found);
    free(path);
    free(p8k);
    free(pdongle);
    hid_exit();
    if (failures == 0)
        printf("round trip passed\n");
    return failures ? 1 : 0;
}
