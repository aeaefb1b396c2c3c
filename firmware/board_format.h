/* The stored program and the board's own commands, shared by the firmware (C) and the desktop
 * side that builds and sends the program (C++). One place, so the two cannot drift apart. */
#ifndef ZEKO_BOARD_FORMAT_H
#define ZEKO_BOARD_FORMAT_H

/* The image: magic, version, the number of parts (the program, then every my-command file it
 * calls, each once), the line count of each part, one 4-byte record per line (part after part),
 * then a CRC-16 (CCITT, polynomial 0x1021, start 0xFFFF) of everything before it, high byte
 * first. */
#define ZB_MAGIC 0x5A
#define ZB_VERSION 2
#define ZB_HEADER_SIZE 3
#define ZB_RECORD_SIZE 4
#define ZB_CRC_SIZE 2
#define ZB_RECORDS_AT(parts) (ZB_HEADER_SIZE + (parts))
#define ZB_IMAGE_SIZE(parts, lines) (ZB_RECORDS_AT(parts) + ZB_RECORD_SIZE * (lines) + ZB_CRC_SIZE)

/* The EEPROM (1 KB) holds two slots. A slot is a sequence byte and an image. A store writes the
 * slot not in use: its magic and its sequence byte are spoilt first (ZB_SLOT_EMPTY), then the
 * image is written and checked, and only then the sequence byte gets the next number, which
 * makes it the program the board runs. A power cut at any moment leaves the other slot
 * untouched, so the board runs either the complete old or the complete new program. Of two
 * valid slots the one whose number comes next after the other's (counting 0 to 254, then 0
 * again) is the newer. */
#define ZB_SLOTS 2
#define ZB_SLOT_SIZE 512
#define ZB_SLOT_EMPTY 0xFF
#define ZB_SEQUENCE_MODULUS 255
#define ZB_MAX_IMAGE (ZB_SLOT_SIZE - 1)
/* The most lines of the program and its my-command files together: 126 with one or two parts,
 * 125 with three to six, one less for every four parts more. */
#define ZB_MAX_RECORDS ((ZB_MAX_IMAGE - ZB_IMAGE_SIZE(1, 0)) / ZB_RECORD_SIZE)

/* Record kinds (byte 0); bytes 1 to 3 as noted. A target is a line number from 1 of the same
 * part; 0 names no line, and a jump there ends the part like one past its last line. */
#define ZB_END 0       /* an empty line: the run ends with its finish mark */
#define ZB_OUT_ON 1    /* byte 1: output bit 0 to 7 */
#define ZB_OUT_OFF 2   /* byte 1: output bit 0 to 7 */
#define ZB_TIME 3      /* bytes 1 to 3: the wait in 10 ms passes, little-endian (see below) */
#define ZB_JUMP 4      /* byte 1: target */
#define ZB_COUNT 5     /* byte 1: count limit, byte 2: target */
#define ZB_INPUT_ON 6  /* byte 1: target; jumps when the input is on */
#define ZB_INPUT_OFF 7 /* byte 1: target; jumps when the input is off */
#define ZB_CALL 8      /* byte 1: the part of the my-command, from 1; only in the program */
#define ZB_LAST_KIND ZB_CALL

/* A wait of L ms polls every 10 ms until a pass begins more than L ms after its start, so it
 * lasts 10 * (L / 10 + 2) ms; a time record keeps L / 10. The pause after every line waits
 * 100 ms that way (120 ms) and an input test looks at the input after a 50 ms wait (70 ms). The
 * interpreter reads the input as the last pass of that wait found it, when the pass began:
 * 10 ms before the look. */
#define ZB_PASS_MS 10UL
#define ZB_WAIT_MS(passes) (ZB_PASS_MS * ((unsigned long)(passes) + 2UL))
#define ZB_PAUSE_MS ZB_WAIT_MS(10)
#define ZB_INPUT_LOOK_MS ZB_WAIT_MS(5)
#define ZB_FINISH_MARK_MS 300 /* an end line's mark, before the end row */
#define ZB_END_ROW_MS 200     /* the end row, before every output goes off */

/* Sysex commands of the board (Firmata's user range). Every command is answered with a sysex
 * of the same id whose first data byte is a ZB_STATUS_ value. Bytes of the image travel as two
 * 7-bit data bytes each (low 7 bits, then the top bit); numbers above 127 as two 7-bit bytes,
 * low first. */
#define ZB_SYSEX_BEGIN 0x01  /* image length (2): a new transfer starts, the run stops */
#define ZB_SYSEX_DATA 0x02   /* offset (2), up to ZB_CHUNK bytes; answered with the next offset */
#define ZB_SYSEX_COMMIT 0x03 /* checks the whole image and stores it, or keeps the old one */
/* offset (2), count (1): answered with offset (2) and the stored image's bytes from there */
#define ZB_SYSEX_READ 0x04
#define ZB_SYSEX_START 0x05 /* runs the stored program from its first line */
#define ZB_SYSEX_STOP 0x06  /* stops it; every output goes off */
#define ZB_CHUNK 16

#define ZB_STATUS_OK 0
#define ZB_STATUS_NO_TRANSFER 1  /* data or commit without a begin */
#define ZB_STATUS_OUT_OF_ORDER 2 /* a chunk not at the next offset, or past the length */
#define ZB_STATUS_INCOMPLETE 3   /* commit before every byte arrived */
#define ZB_STATUS_CHECKSUM 4
#define ZB_STATUS_FORMAT 5 /* wrong magic, version, length or record */
#define ZB_STATUS_TOO_LONG 6
#define ZB_STATUS_NO_PROGRAM 7 /* start with no valid program stored */
#define ZB_STATUS_NOT_STORED 8 /* the EEPROM did not keep the image; the old program stays */

/* The name the board gives when asked for its firmware (Firmata's REPORT_FIRMWARE). */
#define ZB_FIRMWARE_NAME "ZekoBoard"
#define ZB_FIRMWARE_MAJOR 2
#define ZB_FIRMWARE_MINOR 0

/* Pin mapping of the stored program: outputs 1 to 8 on pins 2 to 9, the input on pin 10 with
 * the pull-up, on when pulled to ground. */
#define ZB_FIRST_OUTPUT_PIN 2
#define ZB_INPUT_PIN 10

#include <stdint.h>

/* CRC-16 (CCITT, polynomial 0x1021) of n bytes, going on from crc (start with 0xFFFF). */
static inline uint16_t zb_crc16(uint16_t crc, const uint8_t* bytes, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        crc ^= (uint16_t)((uint16_t)bytes[i] << 8);
        for (uint8_t b = 0; b < 8; ++b)
            crc = (crc & 0x8000u) ? (uint16_t)((crc << 1) ^ 0x1021u) : (uint16_t)(crc << 1);
    }
    return crc;
}

#endif
