/* The serial driver's layout that the interrupt handlers of uart_isr.S and the C++ side share: plain
   #defines, so that the assembler's preprocessor reads the same values the compiler does (uart.h derives
   its constants from these and checks the record against them). */
#ifndef GLIMR_DOS_UART_LAYOUT_H
#define GLIMR_DOS_UART_LAYOUT_H

/* The receive ring of one port, and the mask that wraps an index in it. */
#define GLIMR_RX_RING_SIZE 4096
#define GLIMR_RX_RING_MASK (GLIMR_RX_RING_SIZE - 1)
/* TUartPort: one record per port, and the offsets of the two registers the handlers read. */
#define GLIMR_UART_PORT_RECORD 16
#define GLIMR_UART_RECEIVE_BUFFER 6
#define GLIMR_UART_LINE_STATUS 14
/* RxHead, RxTail and RxDropped: one 16-bit word per port. */
#define GLIMR_RX_INDEX 2
/* Bytes one interrupt takes at most (kReceiveDrainLimit). */
#define GLIMR_RECEIVE_DRAIN_LIMIT 32

#endif
