# A routine whose address the check puts into a vector; it is never called.
        .code16
        .section .text.RtCheckDummyHandler,"ax",@progbits
        .globl  RtCheckDummyHandler
RtCheckDummyHandler:
        iret

# A service as unkind as some BIOSes: it changes every register, their high halves (ESP's too:
# the stack is addressed through SP here), ES, DS and FS, and returns with RETF 2 and the
# direction flag set, as services that report in the flags do.
        .section .text.RtCheckClobber,"ax",@progbits
        .globl  RtCheckClobber
RtCheckClobber:
        movzwl  %sp, %eax
        orl     $0xA5A50000, %eax
        movl    %eax, %esp
        movl    $0xA5A51111, %eax
        movl    $0xA5A52222, %ebx
        movl    $0xA5A53333, %ecx
        movl    $0xA5A54444, %edx
        movl    $0xA5A55555, %esi
        movl    $0xA5A56666, %edi
        movl    $0xA5A57777, %ebp
        pushw   $0x1234
        popw    %es
        pushw   $0x4321
        popw    %ds
        pushw   $0
        popw    %fs
        std
        lret    $2

# uint32_t RtCheckFlags(): the flags register as the caller has it.
        .section .text.RtCheckFlags,"ax",@progbits
        .globl  RtCheckFlags
RtCheckFlags:
        pushfl
        popl    %eax
        retl
