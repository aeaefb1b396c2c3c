/* The stored program: its image checked, kept in two slots so that a power cut never loses
 * it, and run step by step as the desktop interpreter runs it. */
#include "board_core.h"

typedef struct {
    uint8_t kind, a, b, c;
} record_t;

uint8_t zb_image[ZB_MAX_IMAGE];
uint8_t zb_slot_in_use = ZB_SLOTS;
uint16_t zb_stored_at;
static uint8_t stored_parts; /* the program and its my-command files */

static uint16_t slot_at(uint8_t slot) {
    return (uint16_t)slot * ZB_SLOT_SIZE;
}

/* An image is checked where it lies, in RAM after a transfer or in a slot at power-up. */
typedef uint8_t (*image_byte_t)(uint16_t offset);
static uint16_t checked_at;
static uint8_t ram_byte(uint16_t offset) {
    return zb_image[offset];
}
static uint8_t slot_byte(uint16_t offset) {
    return hw_store_read(checked_at + offset);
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
    return hw_store_read(slot_at(slot));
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
uint8_t zb_find_stored(void) {
    const uint8_t valid0 = slot_valid(0);
    const uint8_t valid1 = slot_valid(1);
    if (valid0 && valid1) {
        const uint8_t ahead =
            (uint8_t)((slot_sequence(1) + ZB_SEQUENCE_MODULUS - slot_sequence(0)) %
                      ZB_SEQUENCE_MODULUS);
        zb_slot_in_use = ahead >= 1 && ahead <= ZB_SEQUENCE_MODULUS / 2 ? 1 : 0;
    } else {
        zb_slot_in_use = valid0 ? 0 : valid1 ? 1 : ZB_SLOTS;
    }
    if (zb_slot_in_use == ZB_SLOTS)
        return 0;
    zb_stored_at = slot_at(zb_slot_in_use) + 1;
    stored_parts = hw_store_read(zb_stored_at + 2);
    return 1;
}

/* Writes the checked image into the slot not in use and switches to it once every byte reads
 * back right; until then the stored program stays the old one. */
uint8_t zb_store_image(uint16_t size) {
    const uint8_t slot = zb_slot_in_use == 0 ? 1 : 0;
    const uint8_t sequence =
        zb_slot_in_use < ZB_SLOTS
            ? (uint8_t)((slot_sequence(zb_slot_in_use) + 1) % ZB_SEQUENCE_MODULUS)
            : 0;
    const uint16_t at = slot_at(slot);
    /* The slot's earlier program goes first, so that no half-written sequence byte can bring
     * it back. */
    hw_store_spoil(slot);
    hw_store_write(at + 1, zb_image, size);
    for (uint16_t i = 0; i < size; ++i)
        if (hw_store_read(at + 1 + i) != zb_image[i])
            return ZB_STATUS_NOT_STORED;
    hw_store_write(at, &sequence, 1);
    if (!zb_find_stored() || zb_slot_in_use != slot)
        return ZB_STATUS_NOT_STORED;
    return ZB_STATUS_OK;
}

static record_t read_record(uint16_t i) {
    const uint16_t at = zb_stored_at + ZB_RECORDS_AT(stored_parts) + ZB_RECORD_SIZE * i;
    const record_t r = {hw_store_read(at), hw_store_read(at + 1), hw_store_read(at + 2),
                        hw_store_read(at + 3)};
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

void zb_run_stop(void) {
    run_state = RUN_IDLE;
    calling = 0;
    out_word = 0;
    hw_write_outputs(0);
}

/* Starts a part from its line 1, with its counts at zero. */
static void enter_part(uint8_t p) {
    uint16_t first = 0;
    for (uint8_t q = 0; q < p; ++q)
        first += hw_store_read((uint16_t)(zb_stored_at + ZB_HEADER_SIZE + q));
    part.first = first;
    part.rows = hw_store_read((uint16_t)(zb_stored_at + ZB_HEADER_SIZE + p));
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

void zb_run_start(void) {
    out_word = 0;
    calling = 0;
    enter_part(0);
    /* The view ends with a blank row that the run takes away; with 20 lines or more there is
     * none, and an empty last line goes in its place. */
    if (part.rows >= 20)
        drop_empty_last_row();
    hw_program_pins();
    hw_clock_restart();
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
        zb_run_stop();
    } else {
        due += ZB_END_ROW_MS;
        run_state = RUN_FINISH;
    }
}

/* The my-command's end switches every output off; the program's outputs come back as they
 * were at the call, and it goes on at once with its next line. */
static void give_back(void) {
    hw_write_outputs(0);
    out_word = caller_outputs;
    hw_write_outputs(out_word);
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
        hw_write_outputs(out_word);
        break;
    case ZB_OUT_OFF:
        out_word &= (uint8_t) ~(1 << r.a);
        hw_write_outputs(out_word);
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
    part.current = hw_input_is_on() == jumps_when_on ? jump_index(looking.a) : part.current + 1;
    due += ZB_PASS_MS + ZB_PAUSE_MS;
    run_state = RUN_STEP;
}

void zb_run_poll(void) {
    while (run_state != RUN_IDLE && (int32_t)(hw_now_ms() - due) >= 0) {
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
            zb_run_stop();
            break;
        }
    }
}

uint8_t zb_check_received(uint16_t size) {
    return check_image(ram_byte, size, 1);
}
