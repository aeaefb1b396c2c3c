/* The board's firmware for the micro:bit, V1 (nRF51822) and V2 (nRF52833, built with
 * ZEKO_MICROBIT_V2): its clock, its serial line, its pins and its flash for the shared firmware
 * (board_core.h). The eight outputs are on edge-connector pins the LED display leaves free and
 * show on the display as well; button A is the input. */
#include "../board_core.h"
#include "nrf.h"

/* ---- the pins of each version ---- */
#define NO_PIN 0xFF
typedef struct {
    uint8_t outputs[8];             /* outputs 1 to 8 (edge connector P0, P1, P2, P12 to P16) */
    uint8_t input;                  /* button A: pressed pulls it to ground */
    uint8_t uart_tx, uart_rx;       /* the interface chip's USB serial line */
    uint8_t rows[3], columns[9];    /* the LED display's matrix: rows high, columns low */
    uint8_t led_row[8], led_col[8]; /* the LED of output n, by row and column index */
} board_pins_t;

#ifdef ZEKO_MICROBIT_V2
#define P1(n) (32 + (n))
#define ROWS 2 /* the top two of the five rows: outputs 1 to 5, then 6 to 8 */
#define COLUMNS 5
__attribute__((used)) const board_pins_t zb_board_pins = {
    .outputs = {2, 3, 4, 12, 17, 1, 13, P1(2)},
    .input = 14,
    .uart_tx = 6,
    .uart_rx = P1(8),
    .rows = {21, 22, NO_PIN},
    .columns = {28, 11, 31, P1(5), 30, NO_PIN, NO_PIN, NO_PIN, NO_PIN},
    .led_row = {0, 0, 0, 0, 0, 1, 1, 1},
    .led_col = {0, 1, 2, 3, 4, 0, 1, 2},
};
#else
/* The V1 display is wired as 3 rows of 9: the top row of the picture is row 1 column 1, row 2
 * column 4, row 1 column 2, row 2 column 5, row 1 column 3; the second starts with row 3
 * columns 4, 5 and 6. */
#define ROWS 3
#define COLUMNS 9
__attribute__((used)) const board_pins_t zb_board_pins = {
    .outputs = {3, 2, 1, 20, 23, 22, 21, 16},
    .input = 17,
    .uart_tx = 24,
    .uart_rx = 25,
    .rows = {13, 14, 15},
    .columns = {4, 5, 6, 7, 8, 9, 10, 11, 12},
    .led_row = {0, 1, 0, 1, 0, 2, 2, 2},
    .led_col = {0, 3, 1, 4, 2, 3, 4, 5},
};
#endif
#define PINS zb_board_pins

/* ---- the LED display: one row a millisecond ---- */
static uint8_t scan_row;

static uint8_t output_levels(void) {
    uint8_t word = 0;
    for (uint8_t n = 0; n < 8; ++n)
        if (GPIO_OUT(PINS.outputs[n]) & GPIO_BIT(PINS.outputs[n]))
            word |= (uint8_t)(1u << n);
    return word;
}

static void display_init(void) {
    for (uint8_t r = 0; r < ROWS; ++r)
        GPIO_PIN_CNF(PINS.rows[r]) = PIN_CNF_OUTPUT;
    for (uint8_t c = 0; c < COLUMNS; ++c) {
        GPIO_OUTSET(PINS.columns[c]) = GPIO_BIT(PINS.columns[c]);
        GPIO_PIN_CNF(PINS.columns[c]) = PIN_CNF_OUTPUT;
    }
}

static void display_step(void) {
    const uint8_t row = PINS.rows[scan_row];
    GPIO_OUTCLR(row) = GPIO_BIT(row);
    scan_row = (uint8_t)((scan_row + 1) % ROWS);
    const uint8_t word = output_levels();
    for (uint8_t c = 0; c < COLUMNS; ++c)
        GPIO_OUTSET(PINS.columns[c]) = GPIO_BIT(PINS.columns[c]);
    for (uint8_t n = 0; n < 8; ++n)
        if ((word & (1u << n)) && PINS.led_row[n] == scan_row)
            GPIO_OUTCLR(PINS.columns[PINS.led_col[n]]) = GPIO_BIT(PINS.columns[PINS.led_col[n]]);
    GPIO_OUTSET(PINS.rows[scan_row]) = GPIO_BIT(PINS.rows[scan_row]);
}

/* ---- time: TIMER0 at 1 MHz, a compare event every millisecond ---- */
static volatile uint32_t ms_counter;

void timer0_handler(void) {
    TIMER_EVENTS_COMPARE0 = 0;
    (void)TIMER_EVENTS_COMPARE0; /* the write lands before the handler returns */
    ++ms_counter;
    display_step();
}

uint32_t hw_now_ms(void) {
    return ms_counter; /* one aligned word: read at once */
}

void hw_clock_restart(void) {
    irq_off();
    TIMER_TASKS_CLEAR = 1;
    TIMER_EVENTS_COMPARE0 = 0;
    NVIC_ICPR = 1u << NRF_IRQ_TIMER0;
    ms_counter = 0;
    irq_on();
}

static void timer_init(void) {
    CLOCK_TASKS_HFCLKSTART = 1; /* the crystal, for the desktop's timing */
    while (!CLOCK_EVENTS_HFCLKSTARTED)
        ;
    TIMER_MODE = 0;
    TIMER_BITMODE = TIMER_BITMODE_32;
    TIMER_PRESCALER = 4; /* 16 MHz / 2^4 */
    TIMER_CC0 = 1000;
    TIMER_SHORTS = TIMER_SHORT_COMPARE0_CLEAR;
    TIMER_INTENSET = TIMER_INT_COMPARE0;
    NVIC_ISER = 1u << NRF_IRQ_TIMER0;
    TIMER_TASKS_START = 1;
}

/* ---- serial line: 115200 baud, received bytes through a ring buffer ---- */
#define RX_SIZE 128
static volatile uint8_t rx_buf[RX_SIZE];
static volatile uint8_t rx_head, rx_tail;
static uint8_t tx_started;

void uart0_handler(void) {
    if (UART_EVENTS_ERROR) {
        UART_EVENTS_ERROR = 0;
        UART_ERRORSRC = UART_ERRORSRC;
    }
    while (UART_EVENTS_RXDRDY) {
        UART_EVENTS_RXDRDY = 0;
        const uint8_t b = (uint8_t)UART_RXD;
        const uint8_t next = (uint8_t)((rx_head + 1) % RX_SIZE);
        if (next != rx_tail) { /* a full buffer drops the byte; the sender waits for answers */
            rx_buf[rx_head] = b;
            rx_head = next;
        }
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
    GPIO_OUTSET(PINS.uart_tx) = GPIO_BIT(PINS.uart_tx);
    GPIO_PIN_CNF(PINS.uart_tx) = PIN_CNF_OUTPUT;
    GPIO_PIN_CNF(PINS.uart_rx) = PIN_CNF_INPUT;
    UART_PSELTXD = PINS.uart_tx;
    UART_PSELRXD = PINS.uart_rx;
    UART_PSELRTS = UART_PIN_NONE;
    UART_PSELCTS = UART_PIN_NONE;
    UART_BAUDRATE = UART_BAUD_115200;
    UART_CONFIG = 0;
    UART_ENABLE = UART_ENABLED;
    UART_TASKS_STARTTX = 1;
    UART_TASKS_STARTRX = 1;
    UART_INTENSET = UART_INT_RXDRDY;
    NVIC_ISER = 1u << NRF_IRQ_UART0;
}

void hw_tx(uint8_t b) {
    if (tx_started)
        while (!UART_EVENTS_TXDRDY)
            ;
    UART_EVENTS_TXDRDY = 0;
    UART_TXD = b;
    tx_started = 1;
}

/* ---- pins, numbered as on the Uno: 2 to 9 the outputs, 10 button A ---- */
static uint8_t pin_of(uint8_t pin) {
    if (pin >= ZB_FIRST_OUTPUT_PIN && pin < ZB_FIRST_OUTPUT_PIN + 8)
        return PINS.outputs[pin - ZB_FIRST_OUTPUT_PIN];
    return pin == ZB_INPUT_PIN ? PINS.input : NO_PIN;
}

/* The pins under mask (Uno numbering from first) to the bits of value, with one write of each
 * GPIO port: on V1 every output changes at once. */
static void write_pins(uint8_t first, uint8_t mask, uint8_t value) {
    uint32_t set[2] = {0, 0}, clear[2] = {0, 0};
    for (uint8_t i = 0; i < 8; ++i) {
        const uint8_t pin = pin_of((uint8_t)(first + i));
        if (!(mask & (1u << i)) || pin == NO_PIN)
            continue;
        if (value & (1u << i))
            set[pin >> 5] |= GPIO_BIT(pin);
        else
            clear[pin >> 5] |= GPIO_BIT(pin);
    }
    irq_off();
    for (uint8_t port = 0; port < 2; ++port)
        if (set[port] | clear[port])
            GPIO_OUT(port << 5) = (GPIO_OUT(port << 5) & ~clear[port]) | set[port];
    irq_on();
}

void hw_pin_level(uint8_t pin, uint8_t high) {
    write_pins(pin, 1, high ? 1 : 0);
}

void hw_pin_mode(uint8_t pin, uint8_t mode) {
    const uint8_t p = pin_of(pin);
    if (p == NO_PIN)
        return;
    GPIO_OUTCLR(p) = GPIO_BIT(p);
    GPIO_PIN_CNF(p) = mode == MODE_OUTPUT   ? PIN_CNF_OUTPUT_HIGH_DRIVE
                      : mode == MODE_PULLUP ? PIN_CNF_INPUT_PULLUP
                                            : PIN_CNF_INPUT;
}

uint8_t hw_port_levels(uint8_t port) {
    uint8_t levels = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        const uint8_t p = pin_of((uint8_t)(port * 8 + i));
        if (p != NO_PIN && (GPIO_IN(p) & GPIO_BIT(p)))
            levels |= (uint8_t)(1u << i);
    }
    return levels;
}

void hw_write_port(uint8_t port, uint8_t mask, uint8_t value) {
    write_pins((uint8_t)(port * 8), mask, value);
}

void hw_write_outputs(uint8_t word) {
    write_pins(ZB_FIRST_OUTPUT_PIN, 0xFF, word);
}

void hw_program_pins(void) {
    hw_write_outputs(0);
    /* High drive: an LED through a resistor lights on the 3 V pins. */
    for (uint8_t n = 0; n < 8; ++n)
        GPIO_PIN_CNF(PINS.outputs[n]) = PIN_CNF_OUTPUT_HIGH_DRIVE;
    GPIO_PIN_CNF(PINS.input) = PIN_CNF_INPUT_PULLUP;
}

uint8_t hw_input_is_on(void) {
    return (GPIO_IN(PINS.input) & GPIO_BIT(PINS.input)) == 0;
}

/* ---- the flash: each slot at the start of one of the last two pages ---- */
#define STORE_BASE (NRF_FLASH_SIZE - 2u * NRF_PAGE_SIZE)

static uint32_t store_address(uint16_t at) {
    return STORE_BASE + (at / ZB_SLOT_SIZE) * NRF_PAGE_SIZE + at % ZB_SLOT_SIZE;
}

static void nvmc(uint32_t config) {
    NVMC_CONFIG = config;
    while (!NVMC_READY)
        ;
}

uint8_t hw_store_read(uint16_t at) {
    return *(const volatile uint8_t*)store_address(at);
}

/* An erased page reads 0xFF throughout: no magic and an empty sequence byte at once. */
void hw_store_spoil(uint8_t slot) {
    nvmc(NVMC_ERASE);
    NVMC_ERASEPAGE = STORE_BASE + slot * NRF_PAGE_SIZE;
    nvmc(NVMC_READ_ONLY);
}

/* Flash takes whole words, and a write can only clear bits: each word gets its new bytes with
 * the others as they read, so bytes written before stay. */
void hw_store_write(uint16_t at, const uint8_t* bytes, uint16_t n) {
    nvmc(NVMC_WRITE);
    for (uint16_t i = 0; i < n;) {
        const uint32_t word_at = store_address((uint16_t)(at + i)) & ~3u;
        uint32_t word = *(volatile uint32_t*)word_at;
        for (; i < n && (store_address((uint16_t)(at + i)) & ~3u) == word_at; ++i) {
            const uint32_t shift = 8u * (store_address((uint16_t)(at + i)) & 3u);
            word = (word & ~(0xFFu << shift)) | ((uint32_t)bytes[i] << shift);
        }
        *(volatile uint32_t*)word_at = word;
        while (!NVMC_READY)
            ;
    }
    nvmc(NVMC_READ_ONLY);
}

int main(void) {
    display_init();
    serial_init();
    timer_init();
    irq_on();
    zb_begin();
    for (;;) {
        while (rx_available())
            zb_receive(rx_take());
        zb_poll();
        /* Sleep until the next millisecond tick or a received byte. */
        irq_off();
        if (!rx_available())
            wait_for_interrupt();
        irq_on();
    }
}
