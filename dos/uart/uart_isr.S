# The receive interrupt handlers of the real build. They may interrupt DOS or the BIOS on a foreign
# stack, so they touch only 16-bit registers (pushed on whatever stack is current) and address data
# only through DS, loaded from CS (a .COM has one segment). Offsets into the TUartPort record:
# receiveBuffer at 6, lineStatus at 14; a record is 16 bytes, a ring 4096, an index 2 (uart.h
# checks these).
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
        movw    $32, %cx
1:
        movw    UartPorts+6+16*\port, %dx
        inb     %dx, %al
        # The slot at RxHead is never unread, so it may be written even when the ring is full;
        # only the index decides whether the byte is kept.
        movw    RxHead+2*\port, %bx
        movb    %al, RxRing+4096*\port(%bx)
        incw    %bx
        andw    $0x0FFF, %bx
        cmpw    RxTail+2*\port, %bx
        je      2f
        movw    %bx, RxHead+2*\port
        jmp     3f
2:
        incw    RxDropped+2*\port
3:
        # A 16550 left with its FIFO on holds more than one byte per interrupt: empty the receiver.
        decw    %cx
        jz      4f
        movw    UartPorts+14+16*\port, %dx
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
