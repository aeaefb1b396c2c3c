/* Start-up of both chips: the vector table, then .data copied from flash, .bss cleared, and
 * main. Only the timer and the serial line raise interrupts; any other goes to a handler that
 * stops. */
#include "nrf.h"

extern uint32_t data_start, data_end, data_load, bss_start, bss_end, stack_top;
int main(void);
void timer0_handler(void);
void uart0_handler(void);

void reset_handler(void) {
    const uint32_t* from = &data_load;
    for (uint32_t* to = &data_start; to < &data_end;)
        *to++ = *from++;
    for (uint32_t* to = &bss_start; to < &bss_end;)
        *to++ = 0;
    main();
    for (;;)
        ;
}

static void unexpected(void) {
    for (;;)
        ;
}

typedef void (*vector_t)(void);

/* The stack's top, 15 system exceptions, then the chip's interrupts by number. */
__attribute__((section(".vectors"), used)) const vector_t vectors[16 + NRF_IRQ_COUNT] = {
    [0] = (vector_t)&stack_top,
    [1] = reset_handler,
    [2 ... 15] = unexpected,
    [16 ... 16 + NRF_IRQ_UART0 - 1] = unexpected,
    [16 + NRF_IRQ_UART0] = uart0_handler,
    [16 + NRF_IRQ_UART0 + 1 ... 16 + NRF_IRQ_TIMER0 - 1] = unexpected,
    [16 + NRF_IRQ_TIMER0] = timer0_handler,
    [16 + NRF_IRQ_TIMER0 + 1 ... 16 + NRF_IRQ_COUNT - 1] = unexpected,
};
