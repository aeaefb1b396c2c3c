/* The board's firmware for the ATmega328P at 16 MHz (Arduino Uno and clones).
 *
 * It answers the part of Firmata that the desktop program's live board uses (version report,
 * pin modes, digital reporting, digital port writes) and keeps a transferred program in
 * EEPROM, which it runs by itself at power-up with the desktop interpreter's timing. A live
 * session stops the stored program until the board is reset or told to start it again. */
#include "board_format.h"

#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <util/atomic.h>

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

#define MODE_INPUT 0x00
#define MODE_OUTPUT 0x01
#define MODE_PULLUP 0x0B
#define MODE_NONE 0x7F

/* Digital pins 2 to 13: 0 and 1 carry the serial line and are never touched. */
#define FIRST_PIN 2
#define LAST_PIN 13

/* ---- time: a millisecond counter from Timer0 ---- */
static volatile uint32_t ms_counter;

ISR(TIMER0_COMPA_vect) {
    ++ms_counter;
}

static uint32_t now_ms(void) {
    uint32_t t;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        t = ms_counter;
    }
    return t;
}

static void timer_init(void) {
    TCCR0A = (1 << WGM01);              /* CTC */
    OCR0A = 249;                        /* 16 MHz / 64 / 250 = 1 kHz */
    TCCR0B = (1 << CS01) | (1 << CS00); /* clock / 64 */
    TIMSK0 = (1 << OCIE0A);
}

/* ---- serial line: 57600 baud, received bytes through a ring buffer ---- */
#define RX_SIZE 128
static volatile uint8_t rx_buf[RX_SIZE];
static volatile uint8_t rx_head, rx_tail;

ISR(USART_RX_vect) {
    const uint8_t b = UDR0;
    const uint8_t next = (uint8_t)((rx_head + 1) % RX_SIZE);
    if (next != rx_tail) { /* a full buffer drops the byte; the sender waits for answers */
        rx_buf[rx_head] = b;
        rx_head = next;
    }
}

static uint8_t rx_available(void) {
    return rx_head != rx_tail;
}

static uint8_t rx_take(void) {
    const uint8_t b = rx_buf[rx_tail];
    rx_tail = (uint8_t)((rx_tail + 1) % RX_SIZE);
    return b;
}

static void serial_init(void) {
    UCSR0A = (1 << U2X0);
    UBRR0 = 34; /* 16 MHz / 8 / 35 = 57143 baud, 0.8 % off 57600 like every Uno */
    UCSR0B = (1 << RXEN0) | (1 << TXEN0) | (1 << RXCIE0);
    UCSR0C = (1 << UCSZ01) | (1 << UCSZ00);
}

static void tx(uint8_t b) {
    while (!(UCSR0A & (1 << UDRE0)))
        ;
    UDR0 = b;
}

static void tx7(uint16_t value) { /* a number as two 7-bit bytes, low first */
    tx(value & 0x7F);
    tx((value >> 7) & 0x7F);
}

/* ---- pins ---- */
static volatile uint8_t* port_of(uint8_t pin) {
    return pin < 8 ? &PORTD : &PORTB;
}
static volatile uint8_t* ddr_of(uint8_t pin) {
    return pin < 8 ? &DDRD : &DDRB;
}
static uint8_t mask_of(uint8_t pin) {
    return (uint8_t)(1 << (pin & 7));
}

static void pin_level(uint8_t pin, uint8_t high) {
    if (high)
        *port_of(pin) |= mask_of(pin);
    else
        *port_of(pin) &= (uint8_t)~mask_of(pin);
}

/* The output word on pins 2 to 9: bits 0 to 5 on PD2 to PD7, bits 6 and 7 on PB0 and PB1. */
static void write_outputs(uint8_t word) {
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        PORTD = (uint8_t)((PORTD & 0x03) | (uint8_t)(word << 2));
        PORTB = (uint8_t)((PORTB & 0xFC) | (word >> 6));
    }
}

/* The stored program's pins: eight outputs, off, and the input with its pull-up. */
static void program_pins(void) {
    write_outputs(0);
    DDRD |= 0xFC;
    DDRB |= 0x03;
    DDRB &= (uint8_t) ~(1 << 2);
    PORTB |= (1 << 2);
}

static uint8_t input_is_on(void) {
    return (PINB & (1 << 2)) == 0; /* pulled to ground by the button */
}

/* ---- the stored program ---- */
typedef struct {
    uint8_t kind, a, b, c;
} record_t;

static record_t read_record(uint16_t i) {
    record_t r;
    eeprom_read_block(&r, (const void*)(uintptr_t)(ZB_HEADER_SIZE + ZB_RECORD_SIZE * i), sizeof r);
    return r;
}

static uint8_t record_ok(const uint8_t* r) {
    if (r[0] == ZB_OUT_ON || r[0] == ZB_OUT_OFF)
        return r[1] < 8;
    return r[0] <= ZB_LAST_KIND;
}

/* Checks an image held in RAM; ZB_STATUS_OK when it may be stored. */
static uint8_t check_image(const uint8_t* image, uint16_t size) {
    if (size < ZB_IMAGE_SIZE(0))
        return ZB_STATUS_FORMAT;
    const uint8_t n = image[2];
    if (n > ZB_MAX_LINES)
        return ZB_STATUS_TOO_LONG;
    if (size != (uint16_t)ZB_IMAGE_SIZE(n))
        return ZB_STATUS_FORMAT;
    const uint16_t body = size - ZB_CRC_SIZE;
    const uint16_t crc = zb_crc16(0xFFFF, image, body);
    if (image[body] != (crc >> 8) || image[body + 1] != (crc & 0xFF))
        return ZB_STATUS_CHECKSUM;
    if (image[0] != ZB_MAGIC || image[1] != ZB_VERSION)
        return ZB_STATUS_FORMAT;
    for (uint8_t i = 0; i < n; ++i)
        if (!record_ok(image + ZB_HEADER_SIZE + ZB_RECORD_SIZE * i))
            return ZB_STATUS_FORMAT;
    return ZB_STATUS_OK;
}

/* The line count of the image in EEPROM, or -1 when it holds no valid program (never written,
 * or a write cut off by a power loss). */
static int16_t stored_lines(void) {
    uint8_t header[ZB_HEADER_SIZE];
    eeprom_read_block(header, (const void*)0, sizeof header);
    if (header[0] != ZB_MAGIC || header[1] != ZB_VERSION || header[2] > ZB_MAX_LINES)
        return -1;
    const uint8_t n = header[2];
    uint16_t crc = zb_crc16(0xFFFF, header, sizeof header);
    for (uint8_t i = 0; i < n; ++i) {
        const record_t r = read_record(i);
        if (!record_ok(&r.kind))
            return -1;
        crc = zb_crc16(crc, &r.kind, sizeof r);
    }
    uint8_t stored[ZB_CRC_SIZE];
    eeprom_read_block(stored, (const void*)(uintptr_t)(ZB_IMAGE_SIZE(n) - ZB_CRC_SIZE), 2);
    if (stored[0] != (crc >> 8) || stored[1] != (crc & 0xFF))
        return -1;
    return n;
}

/* The run follows the desktop interpreter step by step. Every step is scheduled on the
 * millisecond clock from the previous one, so the time a line takes never adds up to drift. */
enum { RUN_IDLE, RUN_STEP, RUN_LOOK, RUN_FINISH };
static uint8_t run_state = RUN_IDLE;
static uint8_t rows;     /* rows of the program view still shown; trailing empty rows go */
static uint16_t current; /* index of the line to run */
static uint32_t due;     /* when the next step runs */
static uint8_t out_word;
static uint8_t counts[ZB_MAX_LINES];
static record_t looking; /* the input line under test */

static void run_stop(void) {
    run_state = RUN_IDLE;
    out_word = 0;
    write_outputs(0);
}

static uint8_t row_is_empty(uint8_t i) {
    return read_record(i).kind == ZB_END;
}

static void run_start(uint8_t n) {
    program_pins();
    out_word = 0;
    rows = n;
    /* The view ends with a blank row that the run takes away; with 20 lines or more there is
     * none, and an empty last line goes in its place. */
    if (rows >= 20 && row_is_empty((uint8_t)(rows - 1)))
        --rows;
    for (uint8_t i = 0; i < ZB_MAX_LINES; ++i)
        counts[i] = 0;
    current = 0;
    due = now_ms();
    run_state = RUN_STEP;
}

/* The line a jump goes to; a target of 0 names no line and ends the run. */
static uint16_t jump_index(uint8_t target) {
    return target == 0 ? 0xFFFF : (uint16_t)(target - 1);
}

/* The run is over: the end row shows for a while, then every output goes off. */
static void finish(uint32_t after) {
    if (rows == 0) {
        run_stop();
        return;
    }
    due += after;
    run_state = RUN_FINISH;
}

static void step(void) {
    /* At most one trailing empty row goes per step, as the view loses it. */
    if (rows > 0 && row_is_empty((uint8_t)(rows - 1)))
        --rows;
    if (current >= rows) {
        finish(ZB_END_ROW_MS);
        return;
    }
    const record_t r = read_record(current);
    uint16_t next = current + 1;
    switch (r.kind) {
    case ZB_OUT_ON:
        out_word |= (uint8_t)(1 << r.a);
        write_outputs(out_word);
        break;
    case ZB_OUT_OFF:
        out_word &= (uint8_t) ~(1 << r.a);
        write_outputs(out_word);
        break;
    case ZB_TIME:
        due += ZB_WAIT_MS((uint32_t)r.a | ((uint32_t)r.b << 8) | ((uint32_t)r.c << 16));
        break;
    case ZB_JUMP:
        next = jump_index(r.a);
        break;
    case ZB_COUNT:
        /* A count line jumps as often as its count says, then lets the run go on once and
         * starts counting again. */
        if (counts[current] < r.a) {
            ++counts[current];
            next = jump_index(r.b);
        } else {
            counts[current] = 0;
        }
        break;
    case ZB_INPUT_ON:
    case ZB_INPUT_OFF:
        looking = r;
        due += ZB_INPUT_LOOK_MS;
        run_state = RUN_LOOK;
        return;
    default: /* ZB_END */
        finish(ZB_FINISH_MARK_MS + ZB_END_ROW_MS);
        return;
    }
    due += ZB_PAUSE_MS;
    current = next;
}

static void look_at_input(void) {
    const uint8_t jumps_when_on = looking.kind == ZB_INPUT_ON;
    current = input_is_on() == jumps_when_on ? jump_index(looking.a) : current + 1;
    due += ZB_PAUSE_MS;
    run_state = RUN_STEP;
}

static void run_poll(void) {
    while (run_state != RUN_IDLE && (int32_t)(now_ms() - due) >= 0) {
        switch (run_state) {
        case RUN_STEP:
            step();
            break;
        case RUN_LOOK:
            look_at_input();
            break;
        case RUN_FINISH:
            run_stop();
            break;
        }
    }
}

/* ---- Firmata: the live session ---- */
static uint8_t live;
static uint8_t pin_mode[LAST_PIN + 1];
static uint8_t report_port[2];
static uint8_t last_report[2];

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
    run_stop();
    live_pins_reset();
}

static void set_pin_mode(uint8_t pin, uint8_t mode) {
    if (pin < FIRST_PIN || pin > LAST_PIN)
        return;
    switch (mode) {
    case MODE_OUTPUT:
        pin_level(pin, 0);
        *ddr_of(pin) |= mask_of(pin);
        break;
    case MODE_INPUT:
    case MODE_PULLUP:
        *ddr_of(pin) &= (uint8_t)~mask_of(pin);
        pin_level(pin, mode == MODE_PULLUP);
        break;
    default:
        return; /* analog, PWM, servo and the rest are not served */
    }
    pin_mode[pin] = mode;
}

/* The inputs of a port as a digital message: only pins set as inputs count. */
static uint8_t port_inputs(uint8_t port) {
    const uint8_t levels = port == 0 ? PIND : (uint8_t)(PINB & 0x3F);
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
    volatile uint8_t* reg = port == 0 ? &PORTD : &PORTB;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        *reg = (uint8_t)((*reg & (uint8_t)~mask) | (value & mask));
    }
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
static uint8_t image[ZB_MAX_IMAGE];
static uint16_t image_size, image_received;
static uint8_t transferring;

static void reply(uint8_t command, uint8_t status) {
    tx(FM_START_SYSEX);
    tx(command);
    tx(status);
    tx(FM_END_SYSEX);
}

#define SYSEX_MAX (4 + 2 * ZB_CHUNK)
static uint8_t sysex[SYSEX_MAX];
static uint8_t sysex_len;
static uint8_t sysex_overflow;

static uint16_t sysex_number(uint8_t at) {
    return (uint16_t)(sysex[at] | (sysex[at + 1] << 7));
}

static void transfer_begin(void) {
    run_stop();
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
    const uint8_t count = sysex_len >= 3 ? (uint8_t)((sysex_len - 3) / 2) : 0;
    if (!transferring)
        status = ZB_STATUS_NO_TRANSFER;
    else if (sysex_len < 3 || (sysex_len - 3) % 2 != 0)
        status = ZB_STATUS_FORMAT;
    else if (sysex_number(1) != image_received || image_received + count > image_size)
        status = ZB_STATUS_OUT_OF_ORDER;
    if (status == ZB_STATUS_OK) {
        for (uint8_t i = 0; i < count; ++i)
            image[image_received + i] =
                (uint8_t)(sysex[3 + 2 * i] | (uint8_t)(sysex[4 + 2 * i] << 7));
        image_received += count;
    } else {
        transferring = 0; /* a broken transfer cannot be mended by later chunks */
    }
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
        status = check_image(image, image_size);
    transferring = 0;
    if (status == ZB_STATUS_OK)
        eeprom_update_block(image, (void*)0, image_size);
    reply(ZB_SYSEX_COMMIT, status);
}

static void transfer_read(void) {
    if (sysex_len < 4) {
        reply(ZB_SYSEX_READ, ZB_STATUS_FORMAT);
        return;
    }
    const uint16_t offset = sysex_number(1);
    uint8_t count = sysex[3] > ZB_CHUNK ? ZB_CHUNK : sysex[3];
    if (offset >= E2END + 1)
        count = 0;
    else if (offset + count > E2END + 1)
        count = (uint8_t)(E2END + 1 - offset);
    tx(FM_START_SYSEX);
    tx(ZB_SYSEX_READ);
    tx(ZB_STATUS_OK);
    tx7(offset);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t b = eeprom_read_byte((const uint8_t*)(uintptr_t)(offset + i));
        tx(b & 0x7F);
        tx(b >> 7);
    }
    tx(FM_END_SYSEX);
}

static void start_stored(void) {
    const int16_t n = stored_lines();
    if (n < 0) {
        reply(ZB_SYSEX_START, ZB_STATUS_NO_PROGRAM);
        return;
    }
    live = 0;
    run_start((uint8_t)n);
    reply(ZB_SYSEX_START, ZB_STATUS_OK);
}

static void handle_sysex(void) {
    if (sysex_len == 0)
        return;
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
        run_stop();
        reply(ZB_SYSEX_STOP, ZB_STATUS_OK);
        break;
    default:
        break; /* other sysex commands (capabilities, analog mapping) are not served */
    }
}

static void handle_message(uint8_t command, const uint8_t* data) {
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
        if (data[0] <= LAST_PIN && pin_mode[data[0]] == MODE_OUTPUT)
            pin_level(data[0], data[1] != 0);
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
        command = 0;
        received = 0;
        if (b == FM_START_SYSEX) {
            in_sysex = 1;
            sysex_len = 0;
            sysex_overflow = 0;
        } else if (b == FM_REPORT_VERSION) {
            send_version();
        } else if (b == FM_SYSTEM_RESET) {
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
            command = b;
        }
        return;
    }
    if (!command)
        return;
    data[received++] = b;
    if (received < needed)
        return;
    handle_message(command, data);
    command = 0;
    received = 0;
}

int main(void) {
    program_pins();
    timer_init();
    serial_init();
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    send_version();
    const int16_t n = stored_lines();
    if (n >= 0)
        run_start((uint8_t)n);
    for (;;) {
        while (rx_available())
            firmata_byte(rx_take());
        if (live)
            report_inputs();
        else
            run_poll();
        /* Sleep until the next millisecond tick or a received byte. */
        cli();
        if (!rx_available()) {
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
        }
        sei();
    }
}
