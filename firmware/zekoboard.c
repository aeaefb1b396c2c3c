/* The board's firmware for the ATmega328P at 16 MHz (Arduino Uno and clones): its clock, its
 * serial line, its pins and its EEPROM for the shared firmware (board_core.h), which keeps a
 * transferred program in EEPROM and runs it by itself at power-up. */
#include "board_core.h"

#include <avr/eeprom.h>
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <util/atomic.h>

/* ---- time: a millisecond counter from Timer0 ---- */
static volatile uint32_t ms_counter;

ISR(TIMER0_COMPA_vect) {
    ++ms_counter;
}

uint32_t hw_now_ms(void) {
    uint32_t t;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        t = ms_counter;
    }
    return t;
}

void hw_clock_restart(void) {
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

void hw_tx(uint8_t b) {
    while (!(UCSR0A & (1 << UDRE0)))
        ;
    UDR0 = b;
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

void hw_pin_level(uint8_t pin, uint8_t high) {
    if (high)
        *port_of(pin) |= mask_of(pin);
    else
        *port_of(pin) &= (uint8_t)~mask_of(pin);
}

void hw_pin_mode(uint8_t pin, uint8_t mode) {
    if (mode == MODE_OUTPUT) {
        hw_pin_level(pin, 0);
        *ddr_of(pin) |= mask_of(pin);
    } else {
        *ddr_of(pin) &= (uint8_t)~mask_of(pin);
        hw_pin_level(pin, mode == MODE_PULLUP);
    }
}

uint8_t hw_port_levels(uint8_t port) {
    return port == 0 ? PIND : (uint8_t)(PINB & 0x3F);
}

/* All output pins of a port change with one register write, as they do on the desktop. */
void hw_write_port(uint8_t port, uint8_t mask, uint8_t value) {
    volatile uint8_t* reg = port == 0 ? &PORTD : &PORTB;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        *reg = (uint8_t)((*reg & (uint8_t)~mask) | (value & mask));
    }
}

/* The output word on pins 2 to 9: bits 0 to 5 on PD2 to PD7, bits 6 and 7 on PB0 and PB1. */
void hw_write_outputs(uint8_t word) {
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
        PORTD = (uint8_t)((PORTD & 0x03) | (uint8_t)(word << 2));
        PORTB = (uint8_t)((PORTB & 0xFC) | (word >> 6));
    }
}

/* Eight outputs, off, and the input on pin 10 with its pull-up. */
void hw_program_pins(void) {
    hw_write_outputs(0);
    DDRD |= 0xFC;
    DDRB |= 0x03;
    DDRB &= (uint8_t) ~(1 << 2);
    PORTB |= (1 << 2);
}

uint8_t hw_input_is_on(void) {
    return (PINB & (1 << 2)) == 0; /* pulled to ground by the button */
}

/* ---- the EEPROM (1 KB): slot n from address n * ZB_SLOT_SIZE ---- */
uint8_t hw_store_read(uint16_t at) {
    return eeprom_read_byte((const uint8_t*)(uintptr_t)at);
}

void hw_store_spoil(uint8_t slot) {
    uint8_t* const at = (uint8_t*)(uintptr_t)((uint16_t)slot * ZB_SLOT_SIZE);
    eeprom_update_byte(at + 1, (uint8_t)~ZB_MAGIC);
    eeprom_update_byte(at, ZB_SLOT_EMPTY);
}

void hw_store_write(uint16_t at, const uint8_t* bytes, uint16_t n) {
    eeprom_update_block(bytes, (void*)(uintptr_t)at, n);
}

int main(void) {
    /* The pins stay inputs, every output dark, until a run or a live session sets them. */
    timer_init();
    serial_init();
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    zb_begin();
    for (;;) {
        while (rx_available())
            zb_receive(rx_take());
        zb_poll();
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
