# The one way the program calls a BIOS or DOS service. BIOSes differ in what they preserve (some
# clobber BP or the high halves of the 32-bit registers), so everything is saved here, not trusted.
        .code16

# void GlimrIntCall(uint32_t number, TRegs* regs): entered by a 32-bit call with 32-bit argument
# slots, like every -m16 function. The interrupt number is patched into the INT instruction.
        .section .text.GlimrIntCall,"ax",@progbits
        .globl  GlimrIntCall
        .type   GlimrIntCall, @function
GlimrIntCall:
        pushal
        pushw   %es
        pushw   %fs
        pushw   %gs
        movl    42(%esp), %eax          # 32 (pushal) + 6 (segments) + 4 (return address)
        movb    %al, 3f+1
        movl    46(%esp), %esi
        pushw   %si                     # the record, for the way back
        movw    12(%si), %ax
        movw    %ax, %es
        movw    2(%si), %bx
        movw    4(%si), %cx
        movw    6(%si), %dx
        movw    10(%si), %di
        movw    0(%si), %ax
        movw    8(%si), %si
        jmp     3f                      # a taken jump empties the prefetch queue: the patch is seen
3:      int     $0
        # A service may return with the high half of ESP changed (the stack is addressed through SP
        # here); gcc's code addresses the stack through all of ESP.
        movzwl  %sp, %esp
        pushfw
        pushw   %si
        movw    %sp, %bp
        movw    %cs, %si                # a service may return with another DS; ours is CS
        movw    %si, %ds
        movw    4(%bp), %si             # [bp] si, [bp+2] flags, [bp+4] the record
        movw    %ax, 0(%si)
        movw    %bx, 2(%si)
        movw    %cx, 4(%si)
        movw    %dx, 6(%si)
        movw    %di, 10(%si)
        movw    %es, %ax
        movw    %ax, 12(%si)
        popw    %ax
        movw    %ax, 8(%si)
        popw    %ax
        movw    %ax, 14(%si)
        popw    %si
        popw    %gs
        popw    %fs
        popw    %es
        popal
        cld
        retl
        .size   GlimrIntCall, .-GlimrIntCall

# int 23h and int 1Bh while the program runs: at int 23h, returning with IRET tells DOS to carry on,
# ignoring the break; at int 1Bh, it keeps DOS from ever learning of the Ctrl+Break.
        .section .text.GlimrBreakStub,"ax",@progbits
        .globl  GlimrBreakStub
        .type   GlimrBreakStub, @function
GlimrBreakStub:
        iret
        .size   GlimrBreakStub, .-GlimrBreakStub
