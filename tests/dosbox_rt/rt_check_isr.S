# A routine whose address the check puts into a vector; it is never called.
        .code16
        .section .text.RtCheckDummyHandler,"ax",@progbits
        .globl  RtCheckDummyHandler
RtCheckDummyHandler:
        iret
