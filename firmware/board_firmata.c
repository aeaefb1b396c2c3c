/* The live session (the part of Firmata the desktop's live board uses: version report, pin
 * modes, digital reporting, digital port writes) and the board's own sysex commands: transfer,
 * read back, start and stop. A live session stops the stored program until the board is reset
 * or told to start it again. */
#include "board_core.h"

/* ---- Firmata bytes ---- */
#define FM_DIGITAL_MESSAGE 0x90
#define FM_ANALOG_MESSAGE 0xE0
#define FM_REPORT_ANALOG 0xC0
#define FM_REPORT_DIGITAL 0xD0
#define FM_SET_PIN_MODE 0xF4
#define FM_SET_DIGITAL_PIN 0xF5
#define FM_REPORT_VERSION 0xF9
#define FM_SYSTEM_RESET 0xFF
#define FM_START_SYSEX 0xF0
#define FM_END_SYSEX 0xF7
#define FM_REPORT_FIRMWARE 0x79
#define FM_PROTOCOL_MAJOR 2
#define FM_PROTOCOL_MINOR 5

static void tx(uint8_t b) {
    hw_tx(b);
}

/* Sends the low 7 bits first, then bits 7 to 13; bits above 13 are lost. For example, 300 goes out
   as 44 and then 2. */
static void tx7(uint16_t value) { /* a number as two 7-bit bytes, low first */
    tx(value & 0x7F);
    tx((value >> 7) & 0x7F);
}

/* ---- the live session ---- */
static uint8_t live;
/* Indexed directly by pin number, so entries 0 and 1 are never used. MODE_NONE marks a pin not set
   in this session; such a pin is neither reported nor written. */
static uint8_t pin_mode[LAST_PIN + 1];
/* Ports 0 and 1 cover pins 0 to 7 and 8 to 15. last_report holds the value last sent for each
   port, so that only changes go out. */
static uint8_t report_port[2];
static uint8_t last_report[2];

/* Only the bookkeeping is cleared here; the pins' hardware modes stay as they are. */
static void live_pins_reset(void) {
    for (uint8_t p = FIRST_PIN; p <= LAST_PIN; ++p)
        pin_mode[p] = MODE_NONE;
    report_port[0] = report_port[1] = 0;
}

/* The first live command stops the stored program; the session owns the pins from then on. */
static void go_live(void) {
    if (live)
        return;
    live = 1;
    /* Stopping the run switches every output off, so the program no longer drives pins the session
       is about to use. */
    zb_run_stop();
    live_pins_reset();
}

static void set_pin_mode(uint8_t pin, uint8_t mode) {
    /* Pins 0 and 1 carry the serial line, so they can never get a mode or be written. */
    if (pin < FIRST_PIN || pin > LAST_PIN)
        return;
    switch (mode) {
    case MODE_OUTPUT:
    case MODE_INPUT:
    case MODE_PULLUP:
        hw_pin_mode(pin, mode);
        break;
    default:
        return; /* analog, PWM, servo and the rest are not served */
    }
    /* The mode is recorded only when the hardware took it; a refused mode leaves the pin's earlier
       entry. */
    pin_mode[pin] = mode;
}

/* The inputs of a port as a digital message: only pins set as inputs count. */
static uint8_t port_inputs(uint8_t port) {
    /* For example, on port 1 with pin 10 in pullup mode and reading high, i is 2 and the result is
       0x04. Pins 14 and 15 fall past LAST_PIN and are skipped. */
    const uint8_t levels = hw_port_levels(port);
    uint8_t value = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        const uint8_t pin = (uint8_t)(port * 8 + i);
        if (pin < FIRST_PIN || pin > LAST_PIN)
            continue;
        if ((pin_mode[pin] == MODE_INPUT || pin_mode[pin] == MODE_PULLUP) && (levels & (1 << i)))
            value |= (uint8_t)(1 << i);
    }
    return value;
}

static void send_port(uint8_t port, uint8_t value) {
    tx(FM_DIGITAL_MESSAGE | port);
    tx7(value);
    /* Remembering the value sent lets report_inputs stay quiet until an input changes. */
    last_report[port] = value;
}

static void report_inputs(void) {
    for (uint8_t port = 0; port < 2; ++port) {
        if (!report_port[port])
            continue;
        const uint8_t value = port_inputs(port);
        if (value != last_report[port])
            send_port(port, value);
    }
}

/* All output pins of a port change with one register write, as they do on the desktop. */
static void write_port(uint8_t port, uint8_t value) {
    uint8_t mask = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        const uint8_t pin = (uint8_t)(port * 8 + i);
        if (pin >= FIRST_PIN && pin <= LAST_PIN && pin_mode[pin] == MODE_OUTPUT)
            mask |= (uint8_t)(1 << i);
    }
    /* hw_write_port changes only the pins under the mask, so value bits for non-output pins have
       no effect. */
    hw_write_port(port, mask, value);
}

static void send_version(void) {
    tx(FM_REPORT_VERSION);
    tx(FM_PROTOCOL_MAJOR);
    tx(FM_PROTOCOL_MINOR);
}

static void send_firmware(void) {
    static const char name[] = ZB_FIRMWARE_NAME;
    tx(FM_START_SYSEX);
    tx(FM_REPORT_FIRMWARE);
    tx(ZB_FIRMWARE_MAJOR);
    tx(ZB_FIRMWARE_MINOR);
    for (const char* c = name; *c; ++c)
        tx7((uint8_t)*c);
    tx(FM_END_SYSEX);
}

/* ---- the transfer ---- */
static uint16_t image_size, image_received;
static uint8_t transferring;

static void reply(uint8_t command, uint8_t status) {
    tx(FM_START_SYSEX);
    tx(command);
    tx(status);
    tx(FM_END_SYSEX);
}

/* Holds a full data chunk: id, offset (2) and two bytes for each of the 16 image bytes, which is
   35 bytes. */
#define SYSEX_MAX (4 + 2 * ZB_CHUNK)
static uint8_t sysex[SYSEX_MAX];
static uint8_t sysex_len;
/* An oversized sysex is dropped whole when its end byte arrives. */
static uint8_t sysex_overflow;

static uint16_t sysex_number(uint8_t at) {
    /* Combines two 7-bit bytes, low first; 44 and 2 give 300. */
    return (uint16_t)(sysex[at] | (sysex[at + 1] << 7));
}

static void transfer_begin(void) {
    /* Any earlier transfer is dropped and the run stops, even when this begin is refused. */
    zb_run_stop();
    transferring = 0;
    if (sysex_len < 3) {
        reply(ZB_SYSEX_BEGIN, ZB_STATUS_FORMAT);
        return;
    }
    const uint16_t size = sysex_number(1);
    if (size > ZB_MAX_IMAGE) {
        reply(ZB_SYSEX_BEGIN, ZB_STATUS_TOO_LONG);
        return;
    }
    transferring = 1;
    image_size = size;
    image_received = 0;
    reply(ZB_SYSEX_BEGIN, ZB_STATUS_OK);
}

static void transfer_data(void) {
    uint8_t status = ZB_STATUS_OK;
    /* Two bytes come per image byte after the id and the offset: a sysex_len of 35 gives 16. */
    const uint8_t count = sysex_len >= 3 ? (uint8_t)((sysex_len - 3) / 2) : 0;
    if (!transferring)
        status = ZB_STATUS_NO_TRANSFER;
    else if (sysex_len < 3 || (sysex_len - 3) % 2 != 0)
        status = ZB_STATUS_FORMAT;
    else if (sysex_number(1) != image_received || image_received + count > image_size)
        status = ZB_STATUS_OUT_OF_ORDER;
    /* Each image byte is rebuilt from its low 7 bits and its top bit. */
    if (status == ZB_STATUS_OK) {
        for (uint8_t i = 0; i < count; ++i)
            zb_image[image_received + i] =
                (uint8_t)(sysex[3 + 2 * i] | (uint8_t)(sysex[4 + 2 * i] << 7));
        image_received += count;
    } else {
        transferring = 0; /* a broken transfer cannot be mended by later chunks */
    }
    /* The answer carries the count received so far, on errors too, so the desktop sees how far the
       image got. */
    tx(FM_START_SYSEX);
    tx(ZB_SYSEX_DATA);
    tx(status);
    tx7(image_received);
    tx(FM_END_SYSEX);
}

/* Only a complete image with the right checksum replaces the stored program. */
static void transfer_commit(void) {
    uint8_t status;
    if (!transferring)
        status = ZB_STATUS_NO_TRANSFER;
    else if (image_received != image_size)
        status = ZB_STATUS_INCOMPLETE;
    else
        status = zb_check_received(image_size);
    /* Cleared whatever the outcome, so a repeated commit gets ZB_STATUS_NO_TRANSFER. */
    transferring = 0;
    if (status == ZB_STATUS_OK)
        status = zb_store_image(image_size);
    reply(ZB_SYSEX_COMMIT, status);
}

static void transfer_read(void) {
    if (sysex_len < 4) {
        reply(ZB_SYSEX_READ, ZB_STATUS_FORMAT);
        return;
    }
    if (zb_slot_in_use == ZB_SLOTS) {
        reply(ZB_SYSEX_READ, ZB_STATUS_NO_PROGRAM);
        return;
    }
    const uint16_t offset = sysex_number(1);
    /* The count is capped at ZB_CHUNK and clamped to the slot's image area: an offset of 500 with
       a count of 16 reads 11 bytes. It reads from the stored slot, not from zb_image. */
    uint8_t count = sysex[3] > ZB_CHUNK ? ZB_CHUNK : sysex[3];
    if (offset >= ZB_MAX_IMAGE)
        count = 0;
    else if (offset + count > ZB_MAX_IMAGE)
        count = (uint8_t)(ZB_MAX_IMAGE - offset);
    tx(FM_START_SYSEX);
    tx(ZB_SYSEX_READ);
    tx(ZB_STATUS_OK);
    tx7(offset);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t b = hw_store_read(zb_stored_at + offset + i);
        tx(b & 0x7F);
        tx(b >> 7);
    }
    tx(FM_END_SYSEX);
}

static void start_stored(void) {
    if (!zb_find_stored()) {
        reply(ZB_SYSEX_START, ZB_STATUS_NO_PROGRAM);
        return;
    }
    /* Clearing live makes zb_poll run the program; zb_run_start hands the pins back to it. */
    live = 0;
    zb_run_start();
    reply(ZB_SYSEX_START, ZB_STATUS_OK);
}

static void handle_sysex(void) {
    if (sysex_len == 0)
        return;
    /* The FM_START_SYSEX byte itself is not kept, so sysex[0] is the command id. */
    switch (sysex[0]) {
    case FM_REPORT_FIRMWARE:
        send_firmware();
        break;
    case ZB_SYSEX_BEGIN:
        transfer_begin();
        break;
    case ZB_SYSEX_DATA:
        transfer_data();
        break;
    case ZB_SYSEX_COMMIT:
        transfer_commit();
        break;
    case ZB_SYSEX_READ:
        transfer_read();
        break;
    case ZB_SYSEX_START:
        start_stored();
        break;
    case ZB_SYSEX_STOP:
        zb_run_stop();
        /* Answered with OK even when nothing ran; this does not end a live session. */
        reply(ZB_SYSEX_STOP, ZB_STATUS_OK);
        break;
    default:
        break; /* other sysex commands (capabilities, analog mapping) are not served */
    }
}

static void handle_message(uint8_t command, const uint8_t* data) {
    /* Bytes below 0xF0 carry a port in their low nibble (0x91 is type 0x90, port 1); system bytes
       are their own type. */
    const uint8_t type = command < 0xF0 ? (uint8_t)(command & 0xF0) : command;
    const uint8_t port = command & 0x0F;
    switch (type) {
    case FM_DIGITAL_MESSAGE:
        go_live();
        if (port < 2)
            write_port(port, (uint8_t)(data[0] | (data[1] << 7)));
        break;
    case FM_REPORT_DIGITAL:
        go_live();
        if (port < 2) {
            /* Switching reporting on sends the port's current inputs at once. */
            report_port[port] = data[0] != 0;
            if (report_port[port])
                send_port(port, port_inputs(port));
        }
        break;
    case FM_SET_PIN_MODE:
        go_live();
        set_pin_mode(data[0], data[1]);
        break;
    case FM_SET_DIGITAL_PIN:
        go_live();
        /* Only pins set as outputs in this session can be written, which keeps pins 0 and 1
           untouched. */
        if (data[0] <= LAST_PIN && pin_mode[data[0]] == MODE_OUTPUT)
            hw_pin_level(data[0], data[1] != 0);
        break;
    default:
        break; /* analog reports and writes are not served */
    }
}

/* The parser: a command byte starts a message, data bytes (below 128) fill it. */
static uint8_t command, needed, received, data[2];
static uint8_t in_sysex;

static void firmata_byte(uint8_t b) {
    if (in_sysex) {
        if (b == FM_END_SYSEX) {
            in_sysex = 0;
            if (!sysex_overflow)
                handle_sysex();
            return;
        }
        if (!(b & 0x80)) {
            if (sysex_len < SYSEX_MAX)
                sysex[sysex_len++] = b;
            else
                sysex_overflow = 1;
            return;
        }
        in_sysex = 0; /* a command byte cuts an unfinished sysex short */
    }
    if (b & 0x80) {
        /* Any command byte discards a half-received message. */
        command = 0;
        received = 0;
        if (b == FM_START_SYSEX) {
            in_sysex = 1;
            sysex_len = 0;
            sysex_overflow = 0;
        } else if (b == FM_REPORT_VERSION) {
            send_version();
        } else if (b == FM_SYSTEM_RESET) {
            /* Affects only a live session: every usable pin goes back to input. The session stays
               live and the stored program does not restart. */
            if (live) {
                for (uint8_t p = FIRST_PIN; p <= LAST_PIN; ++p)
                    set_pin_mode(p, MODE_INPUT);
                live_pins_reset();
            }
        } else {
            const uint8_t type = b < 0xF0 ? (uint8_t)(b & 0xF0) : b;
            if (type == FM_DIGITAL_MESSAGE || type == FM_ANALOG_MESSAGE ||
                type == FM_SET_PIN_MODE || type == FM_SET_DIGITAL_PIN)
                needed = 2;
            else if (type == FM_REPORT_DIGITAL || type == FM_REPORT_ANALOG)
                needed = 1;
            else
                return;
            /* Only types with data bytes are kept; data after any other command byte is dropped at
               the check below. */
            command = b;
        }
        return;
    }
    if (!command)
        return;
    data[received++] = b;
    if (received < needed)
        return;
    /* Messages are handled once their 1 or 2 data bytes have arrived; bytes arriving after that
       are ignored until the next command byte. */
    handle_message(command, data);
    command = 0;
    received = 0;
}

void zb_begin(void) {
    /* The version is announced at power-up before the stored program, if any, starts. */
    send_version();
    if (zb_find_stored())
        zb_run_start();
}

void zb_receive(uint8_t b) {
    firmata_byte(b);
}

void zb_poll(void) {
    /* While live, the stored program gets no polling and stays stopped. */
    if (live)
        report_inputs();
    else
        zb_run_poll();
}
