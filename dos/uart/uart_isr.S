# The receive interrupt handlers of the real build. They may interrupt DOS or the BIOS on a foreign
# stack, so they touch only 16-bit registers (pushed on whatever stack is current) and address data
# only through DS, loaded from CS (a .COM has one segment). The offsets into the TUartPort record and
# the sizes of a record, a ring and an index come from uart_layout.h, as those of uart.h do.
#include "dos/uart/uart_layout.h"
#define RECORD GLIMR_UART_PORT_RECORD
#define INDEX GLIMR_RX_INDEX
        .code16
        .section .text.uart_isr,"ax",@progbits

.macro RECEIVE port
        pushw   %ax
        pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %ds
        movw    %cs, %ax
        movw    %ax, %ds
        # kReceiveDrainLimit in uart.h: an absent UART reads FFh, data ready for ever.
        movw    $GLIMR_RECEIVE_DRAIN_LIMIT, %cx
1:
        movw    UartPorts+GLIMR_UART_RECEIVE_BUFFER+RECORD*\port, %dx
        inb     %dx, %al
        # The slot at RxHead is never unread, so it may be written even when the ring is full;
        # only the index decides whether the byte is kept.
        movw    RxHead+INDEX*\port, %bx
        movb    %al, RxRing+GLIMR_RX_RING_SIZE*\port(%bx)
        incw    %bx
        andw    $GLIMR_RX_RING_MASK, %bx
        cmpw    RxTail+INDEX*\port, %bx
        je      2f
        movw    %bx, RxHead+INDEX*\port
        jmp     3f
2:
        incw    RxDropped+INDEX*\port
3:
        # A 16550 left with its FIFO on holds more than one byte per interrupt: empty the receiver.
        decw    %cx
        jz      4f
        movw    UartPorts+GLIMR_UART_LINE_STATUS+RECORD*\port, %dx
        inb     %dx, %al
        testb   $0x01, %al
        jnz     1b
4:
        cli
        movb    $0x20, %al
        outb    %al, $0x20
        popw    %ds
        popw    %dx
        popw    %cx
        popw    %bx
        popw    %ax
        iret
.endm

        .globl  Com1Handler
        .type   Com1Handler, @function
Com1Handler:
        RECEIVE 0
        .size   Com1Handler, .-Com1Handler

        .globl  Com2Handler
        .type   Com2Handler, @function
Com2Handler:
        RECEIVE 1
        .size   Com2Handler, .-Com2Handler
