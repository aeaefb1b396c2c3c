/* micro:bit V1: nRF51822 with 256 KB flash in 1 KB pages and 16 KB RAM. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 256K
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 16K
}
store_pages = 0x00040000 - 2 * 1024;
INCLUDE sections.ld
