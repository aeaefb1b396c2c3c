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

/* The run's clock starts with the run, so its steps fall on whole milliseconds from its start. */
static void clock_restart(void) {
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        GTCCR = (1 << PSRSYNC); /* the prescaler starts over */
        TCNT0 = 0;
        TIFR0 = (1 << OCF0A);
        ms_counter = 0;
    }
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

/* The image of a transfer, held until it is checked and stored. */
static uint8_t image[ZB_MAX_IMAGE];

static uint8_t slot_in_use = ZB_SLOTS; /* the slot of the stored program; ZB_SLOTS: none */
static uint16_t stored_at;             /* EEPROM address of its image */
static uint8_t stored_parts;           /* the program and its my-command files */

static uint8_t ee_byte(uint16_t at) {
    return eeprom_read_byte((const uint8_t*)(uintptr_t)at);
}

static uint16_t slot_at(uint8_t slot) {
    return (uint16_t)slot * ZB_SLOT_SIZE;
}

/* An image is checked where it lies, in RAM after a transfer or in a slot at power-up. */
typedef uint8_t (*image_byte_t)(uint16_t offset);
static uint16_t checked_at;
static uint8_t ram_byte(uint16_t offset) {
    return image[offset];
}
static uint8_t slot_byte(uint16_t offset) {
    return ee_byte(checked_at + offset);
}

static uint8_t record_ok(const uint8_t* r, uint8_t part, uint8_t parts) {
    if (r[0] == ZB_OUT_ON || r[0] == ZB_OUT_OFF)
        return r[1] < 8;
    if (r[0] == ZB_CALL) /* one level: only the program calls, and only a part that is there */
        return part == 0 && r[1] >= 1 && r[1] < parts;
    return r[0] <= ZB_LAST_KIND;
}

/* ZB_STATUS_OK when the image is a program the board can run. size: the bytes there are; an
 * image received must fill them exactly, one in a slot may be shorter. */
static uint8_t check_image(image_byte_t at, uint16_t size, uint8_t exact) {
    if (size < ZB_IMAGE_SIZE(1, 0))
        return ZB_STATUS_FORMAT;
    const uint8_t parts = at(2);
    if (parts == 0 || size < (uint16_t)ZB_IMAGE_SIZE(parts, 0))
        return ZB_STATUS_FORMAT;
    uint16_t lines = 0;
    for (uint8_t p = 0; p < parts; ++p)
        lines += at((uint16_t)(ZB_HEADER_SIZE + p));
    if ((uint32_t)ZB_IMAGE_SIZE(parts, lines) > ZB_MAX_IMAGE)
        return ZB_STATUS_TOO_LONG;
    const uint16_t total = (uint16_t)ZB_IMAGE_SIZE(parts, lines);
    if (exact ? size != total : size < total)
        return ZB_STATUS_FORMAT;
    const uint16_t body = total - ZB_CRC_SIZE;
    uint16_t crc = 0xFFFF;
    for (uint16_t i = 0; i < body; ++i) {
        const uint8_t b = at(i);
        crc = zb_crc16(crc, &b, 1);
    }
    if (at(body) != (crc >> 8) || at(body + 1) != (crc & 0xFF))
        return ZB_STATUS_CHECKSUM;
    if (at(0) != ZB_MAGIC || at(1) != ZB_VERSION)
        return ZB_STATUS_FORMAT;
    uint16_t offset = ZB_RECORDS_AT(parts);
    for (uint8_t p = 0; p < parts; ++p) {
        for (uint8_t i = at((uint16_t)(ZB_HEADER_SIZE + p)); i > 0; --i) {
            uint8_t r[ZB_RECORD_SIZE];
            for (uint8_t k = 0; k < ZB_RECORD_SIZE; ++k)
                r[k] = at(offset++);
            if (!record_ok(r, p, parts))
                return ZB_STATUS_FORMAT;
        }
    }
    return ZB_STATUS_OK;
}

static uint8_t slot_sequence(uint8_t slot) {
    return ee_byte(slot_at(slot));
}

/* A slot counts once its sequence byte is written over a complete, checked image. */
static uint8_t slot_valid(uint8_t slot) {
    if (slot_sequence(slot) == ZB_SLOT_EMPTY)
        return 0;
    checked_at = slot_at(slot) + 1;
    return check_image(slot_byte, ZB_MAX_IMAGE, 0) == ZB_STATUS_OK;
}

/* Takes the newest valid slot as the stored program; 0 when no slot holds one (never written,
 * or written by firmware of another format). */
static uint8_t find_stored(void) {
    const uint8_t valid0 = slot_valid(0);
    const uint8_t valid1 = slot_valid(1);
    if (valid0 && valid1) {
        const uint8_t ahead =
            (uint8_t)((slot_sequence(1) + ZB_SEQUENCE_MODULUS - slot_sequence(0)) %
                      ZB_SEQUENCE_MODULUS);
        slot_in_use = ahead >= 1 && ahead <= ZB_SEQUENCE_MODULUS / 2 ? 1 : 0;
    } else {
        slot_in_use = valid0 ? 0 : valid1 ? 1 : ZB_SLOTS;
    }
    if (slot_in_use == ZB_SLOTS)
        return 0;
    stored_at = slot_at(slot_in_use) + 1;
    stored_parts = ee_byte(stored_at + 2);
    return 1;
}

/* Writes the checked image into the slot not in use and switches to it once every byte reads
 * back right; until then the stored program stays the old one. */
static uint8_t store_image(uint16_t size) {
    const uint8_t slot = slot_in_use == 0 ? 1 : 0;
    const uint8_t sequence = slot_in_use < ZB_SLOTS
                                 ? (uint8_t)((slot_sequence(slot_in_use) + 1) % ZB_SEQUENCE_MODULUS)
                                 : 0;
    uint8_t* const at = (uint8_t*)(uintptr_t)slot_at(slot);
    /* The slot's earlier program goes first, so that no half-written sequence byte can bring
     * it back: its magic, then the sequence byte. */
    eeprom_update_byte(at + 1, (uint8_t)~ZB_MAGIC);
    eeprom_update_byte(at, ZB_SLOT_EMPTY);
    eeprom_update_block(image, at + 1, size);
    for (uint16_t i = 0; i < size; ++i)
        if (eeprom_read_byte(at + 1 + i) != image[i])
            return ZB_STATUS_NOT_STORED;
    eeprom_update_byte(at, sequence);
    if (!find_stored() || slot_in_use != slot)
        return ZB_STATUS_NOT_STORED;
    return ZB_STATUS_OK;
}

static record_t read_record(uint16_t i) {
    record_t r;
    eeprom_read_block(
        &r, (const void*)(uintptr_t)(stored_at + ZB_RECORDS_AT(stored_parts) + ZB_RECORD_SIZE * i),
        sizeof r);
    return r;
}

/* The run follows the desktop interpreter step by step. Every step is scheduled on the
 * millisecond clock from the previous one, so the time a line takes never adds up to drift. */
enum { RUN_IDLE, RUN_STEP, RUN_LOOK, RUN_FINISH, RUN_RETURN };
static uint8_t run_state = RUN_IDLE;
static uint32_t due; /* when the next step runs */
static uint8_t out_word;
static uint8_t counts[ZB_MAX_RECORDS]; /* by record, so every part keeps its own */
static record_t looking;               /* the input line under test */

/* The part that runs: the program, or a my-command it called. */
typedef struct {
    uint16_t first;     /* the record of its line 1 */
    uint8_t rows;       /* rows of its view still shown; trailing empty rows go */
    uint8_t connectors; /* it has a jump, count or input line: then every row shows a connector
                           column, no row is empty, and an empty line is an end line */
    uint16_t current;   /* the index of its line to run */
} part_t;
static part_t part, caller;
static uint8_t calling;        /* a my-command runs; the program waits in caller */
static uint8_t caller_outputs; /* the program's outputs at the call */

static void run_stop(void) {
    run_state = RUN_IDLE;
    calling = 0;
    out_word = 0;
    write_outputs(0);
}

/* Starts a part from its line 1, with its counts at zero. */
static void enter_part(uint8_t p) {
    uint16_t first = 0;
    for (uint8_t q = 0; q < p; ++q)
        first += ee_byte((uint16_t)(stored_at + ZB_HEADER_SIZE + q));
    part.first = first;
    part.rows = ee_byte((uint16_t)(stored_at + ZB_HEADER_SIZE + p));
    part.connectors = 0;
    part.current = 0;
    for (uint8_t i = 0; i < part.rows; ++i) {
        const uint8_t kind = read_record(first + i).kind;
        if (kind == ZB_JUMP || kind == ZB_COUNT || kind == ZB_INPUT_ON || kind == ZB_INPUT_OFF)
            part.connectors = 1;
        counts[first + i] = 0;
    }
}

/* At most one trailing empty row goes at a time, as the view loses it. */
static void drop_empty_last_row(void) {
    if (part.rows > 0 && !part.connectors && read_record(part.first + part.rows - 1).kind == ZB_END)
        --part.rows;
}

static void run_start(void) {
    out_word = 0;
    calling = 0;
    enter_part(0);
    /* The view ends with a blank row that the run takes away; with 20 lines or more there is
     * none, and an empty last line goes in its place. */
    if (part.rows >= 20)
        drop_empty_last_row();
    program_pins();
    clock_restart();
    due = 0;
    run_state = RUN_STEP;
}

/* The line a jump goes to; a target of 0 names no line and ends the part. */
static uint16_t jump_index(uint8_t target) {
    return target == 0 ? 0xFFFF : (uint16_t)(target - 1);
}

/* The part has ended, after the finish mark of an end line if mark is set. A my-command gives
 * the run back to the program; the program's end row shows for a while, then every output
 * goes off. */
static void part_over(uint32_t mark) {
    due += mark;
    if (calling) {
        run_state = RUN_RETURN;
    } else if (part.rows == 0) {
        run_stop();
    } else {
        due += ZB_END_ROW_MS;
        run_state = RUN_FINISH;
    }
}

/* The my-command's end switches every output off; the program's outputs come back as they
 * were at the call, and it goes on at once with its next line. */
static void give_back(void) {
    write_outputs(0);
    out_word = caller_outputs;
    write_outputs(out_word);
    part = caller;
    calling = 0;
    run_state = RUN_STEP;
}

static void step(void) {
    drop_empty_last_row();
    if (part.current >= part.rows) {
        part_over(0);
        return;
    }
    const uint16_t record = part.first + part.current;
    const record_t r = read_record(record);
    uint16_t next = part.current + 1;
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
        if (counts[record] < r.a) {
            ++counts[record];
            next = jump_index(r.b);
        } else {
            counts[record] = 0;
        }
        break;
    case ZB_INPUT_ON:
    case ZB_INPUT_OFF:
        looking = r;
        due += ZB_INPUT_LOOK_MS - ZB_PASS_MS;
        run_state = RUN_LOOK;
        return;
    case ZB_CALL:
        /* The pause before the call; then the my-command from its own line 1. Its view has no
         * blank row, so an empty last line goes at once. */
        caller = part;
        caller.current = next;
        caller_outputs = out_word;
        calling = 1;
        enter_part(r.a);
        drop_empty_last_row();
        due += ZB_PAUSE_MS;
        return;
    default: /* ZB_END */
        part_over(ZB_FINISH_MARK_MS);
        return;
    }
    due += ZB_PAUSE_MS;
    part.current = next;
}

static void look_at_input(void) {
    const uint8_t jumps_when_on = looking.kind == ZB_INPUT_ON;
    part.current = input_is_on() == jumps_when_on ? jump_index(looking.a) : part.current + 1;
    due += ZB_PASS_MS + ZB_PAUSE_MS;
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
        case RUN_RETURN:
            give_back();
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
        status = check_image(ram_byte, image_size, 1);
    transferring = 0;
    if (status == ZB_STATUS_OK)
        status = store_image(image_size);
    reply(ZB_SYSEX_COMMIT, status);
}

static void transfer_read(void) {
    if (sysex_len < 4) {
        reply(ZB_SYSEX_READ, ZB_STATUS_FORMAT);
        return;
    }
    if (slot_in_use == ZB_SLOTS) {
        reply(ZB_SYSEX_READ, ZB_STATUS_NO_PROGRAM);
        return;
    }
    const uint16_t offset = sysex_number(1);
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
        const uint8_t b = ee_byte(stored_at + offset + i);
        tx(b & 0x7F);
        tx(b >> 7);
    }
    tx(FM_END_SYSEX);
}

static void start_stored(void) {
    if (!find_stored()) {
        reply(ZB_SYSEX_START, ZB_STATUS_NO_PROGRAM);
        return;
    }
    live = 0;
    run_start();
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
    /* The pins stay inputs, every output dark, until a run or a live session sets them. */
    timer_init();
    serial_init();
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    send_version();
    if (find_stored())
        run_start();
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
