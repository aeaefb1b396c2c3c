/* micro:bit V2: nRF52833 with 512 KB flash in 4 KB pages and 128 KB RAM. */
MEMORY
{
    FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 512K
    RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 128K
}
store_pages = 0x00080000 - 2 * 4096;
INCLUDE sections.ld
