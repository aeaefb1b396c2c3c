/* The firmware every board shares: the Firmata subset of the live session, the transfer, the
 * stored program and its run with the desktop interpreter's timing. A board's own code
 * (board_hw.h) sets its hardware up, calls zb_begin once, hands every received byte to
 * zb_receive and calls zb_poll at least once a millisecond. */
#ifndef ZEKO_BOARD_CORE_H
#define ZEKO_BOARD_CORE_H

#include "board_format.h"
#include "board_hw.h"

void zb_begin(void);
void zb_receive(uint8_t b);
void zb_poll(void);

/* ---- between the parts of the shared firmware ---- */

/* The image of a transfer, held until it is checked and stored. */
extern uint8_t zb_image[ZB_MAX_IMAGE];
/* The slot of the stored program, ZB_SLOTS for none, and the address of its image. */
extern uint8_t zb_slot_in_use;
extern uint16_t zb_stored_at;

/* Takes the newest valid slot as the stored program; 0 when there is none. */
uint8_t zb_find_stored(void);
/* ZB_STATUS_OK when the received image of size bytes is a program the board can run. */
uint8_t zb_check_received(uint16_t size);
/* Stores the checked image; the old program stays until every byte reads back right. */
uint8_t zb_store_image(uint16_t size);

void zb_run_start(void);
void zb_run_stop(void);
void zb_run_poll(void);

#endif
