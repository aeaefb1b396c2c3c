/* The registers this firmware uses, from the nRF51 and nRF52833 reference manuals; both chips
 * have them at the same addresses. */
#ifndef ZEKO_NRF_H
#define ZEKO_NRF_H

#include <stdint.h>

#define REG(address) (*(volatile uint32_t*)(address))

#ifdef ZEKO_MICROBIT_V2
#define NRF_IRQ_COUNT 48
#define NRF_PAGE_SIZE 4096u
#define NRF_FLASH_SIZE 0x80000u
#else
#define NRF_IRQ_COUNT 32
#define NRF_PAGE_SIZE 1024u
#define NRF_FLASH_SIZE 0x40000u
#endif
#define NRF_IRQ_UART0 2
#define NRF_IRQ_TIMER0 8

/* CLOCK */
#define CLOCK_TASKS_HFCLKSTART REG(0x40000000)
#define CLOCK_EVENTS_HFCLKSTARTED REG(0x40000100)

/* UART0 (the legacy UART, still in the nRF52833) */
#define UART0 0x40002000u
#define UART_TASKS_STARTRX REG(UART0 + 0x000)
#define UART_TASKS_STARTTX REG(UART0 + 0x008)
#define UART_EVENTS_RXDRDY REG(UART0 + 0x108)
#define UART_EVENTS_TXDRDY REG(UART0 + 0x11C)
#define UART_EVENTS_ERROR REG(UART0 + 0x124)
#define UART_INTENSET REG(UART0 + 0x304)
#define UART_ERRORSRC REG(UART0 + 0x480)
#define UART_ENABLE REG(UART0 + 0x500)
#define UART_PSELRTS REG(UART0 + 0x508)
#define UART_PSELTXD REG(UART0 + 0x50C)
#define UART_PSELCTS REG(UART0 + 0x510)
#define UART_PSELRXD REG(UART0 + 0x514)
#define UART_RXD REG(UART0 + 0x518)
#define UART_TXD REG(UART0 + 0x51C)
#define UART_BAUDRATE REG(UART0 + 0x524)
#define UART_CONFIG REG(UART0 + 0x56C)
#define UART_INT_RXDRDY (1u << 2)
#define UART_ENABLED 4u
#define UART_BAUD_115200 0x01D7E000u
#define UART_PIN_NONE 0xFFFFFFFFu

/* TIMER0 */
#define TIMER0 0x40008000u
#define TIMER_TASKS_START REG(TIMER0 + 0x000)
#define TIMER_TASKS_CLEAR REG(TIMER0 + 0x00C)
#define TIMER_EVENTS_COMPARE0 REG(TIMER0 + 0x140)
#define TIMER_SHORTS REG(TIMER0 + 0x200)
#define TIMER_INTENSET REG(TIMER0 + 0x304)
#define TIMER_MODE REG(TIMER0 + 0x504)
#define TIMER_BITMODE REG(TIMER0 + 0x508)
#define TIMER_PRESCALER REG(TIMER0 + 0x510)
#define TIMER_CC0 REG(TIMER0 + 0x540)
#define TIMER_SHORT_COMPARE0_CLEAR 1u
#define TIMER_INT_COMPARE0 (1u << 16)
#define TIMER_BITMODE_32 3u

/* NVMC: flash writes and page erases */
#define NVMC_READY REG(0x4001E400)
#define NVMC_CONFIG REG(0x4001E504)
#define NVMC_ERASEPAGE REG(0x4001E508)
#define NVMC_READ_ONLY 0u
#define NVMC_WRITE 1u
#define NVMC_ERASE 2u

/* GPIO: a pin is (port << 5) | number; port 1 only on the nRF52833. */
#define GPIO_PORT(pin) (0x50000000u + 0x300u * ((pin) >> 5))
#define GPIO_OUT(pin) REG(GPIO_PORT(pin) + 0x504)
#define GPIO_OUTSET(pin) REG(GPIO_PORT(pin) + 0x508)
#define GPIO_OUTCLR(pin) REG(GPIO_PORT(pin) + 0x50C)
#define GPIO_IN(pin) REG(GPIO_PORT(pin) + 0x510)
#define GPIO_PIN_CNF(pin) REG(GPIO_PORT(pin) + 0x700 + 4u * ((pin)&31u))
#define GPIO_BIT(pin) (1u << ((pin)&31u))
#define PIN_CNF_OUTPUT 0x3u              /* output, input buffer off */
#define PIN_CNF_INPUT 0x0u               /* input, buffer on, no pull */
#define PIN_CNF_INPUT_PULLUP 0xCu        /* input, buffer on, pull-up */
#define PIN_CNF_OUTPUT_HIGH_DRIVE 0x303u /* output, high drive on both levels */

/* NVIC */
#define NVIC_ISER REG(0xE000E100)
#define NVIC_ICPR REG(0xE000E280)

static inline void irq_off(void) {
    __asm volatile("cpsid i" ::: "memory");
}
static inline void irq_on(void) {
    __asm volatile("cpsie i" ::: "memory");
}
static inline void wait_for_interrupt(void) {
    __asm volatile("wfi" ::: "memory");
}

#endif
