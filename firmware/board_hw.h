/* What a board's own code gives the shared firmware (board_core.h): its clock, its serial line,
 * its pins and the memory that keeps the program. Pins are numbered as on the Uno, whatever the
 * board: the outputs 1 to 8 on pins 2 to 9 and the input on pin 10, so the desktop talks to
 * every board alike. */
#ifndef ZEKO_BOARD_HW_H
#define ZEKO_BOARD_HW_H

#include <stdint.h>

/* Pin modes, as Firmata numbers them. */
#define MODE_INPUT 0x00
#define MODE_OUTPUT 0x01
#define MODE_PULLUP 0x0B
#define MODE_NONE 0x7F

/* The pins a live session may use: 0 and 1 carry the Uno's serial line and are never touched. */
#define FIRST_PIN 2
#define LAST_PIN 13

/* Milliseconds since the last hw_clock_restart (or power-up). */
uint32_t hw_now_ms(void);
/* Starts the millisecond count over at 0, so a run's steps fall on whole milliseconds. */
void hw_clock_restart(void);
/* Sends one byte on the serial line; waits while the line is busy. */
void hw_tx(uint8_t b);

/* The output word on outputs 1 to 8, all at once. */
void hw_write_outputs(uint8_t word);
/* The stored program's pins: eight outputs, off, and the input ready to be read. */
void hw_program_pins(void);
/* The input as the stored program sees it: 1 while the button is pressed. */
uint8_t hw_input_is_on(void);

/* Live session pins, FIRST_PIN to LAST_PIN: mode is MODE_OUTPUT (low), MODE_INPUT or
 * MODE_PULLUP. A pin the board does not have is left alone. */
void hw_pin_mode(uint8_t pin, uint8_t mode);
void hw_pin_level(uint8_t pin, uint8_t high);
/* The levels of pins port * 8 to port * 8 + 7 (port 0 or 1), bit by bit. */
uint8_t hw_port_levels(uint8_t port);
/* Sets the pins of port under mask to the bits of value, as one change. */
void hw_write_port(uint8_t port, uint8_t mask, uint8_t value);

/* The memory that keeps the program: ZB_SLOTS slots of ZB_SLOT_SIZE bytes, by address from 0.
 * hw_store_spoil makes a slot hold no program, a power cut on the way included: its magic
 * byte (address 1 of the slot) goes before its sequence byte (address 0). hw_store_write
 * writes bytes into a slot spoilt since its last write, and bytes not yet written. */
uint8_t hw_store_read(uint16_t at);
void hw_store_spoil(uint8_t slot);
void hw_store_write(uint16_t at, const uint8_t* bytes, uint16_t n);

#endif
