# Start-up code of a .COM: DOS enters at 100h with CS = DS = ES = SS = PSP and SP near FFFEh.
# gcc's -m16 code assumes DF = 0, DS = ES = SS, and addresses the stack through ESP.
        .code16
        .section .text.crt0,"ax",@progbits
        .globl  _start
_start:
        cld
        movzwl  %sp, %esp
        # DOS does not clear the memory behind the image.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # Static constructors: 32-bit code pointers, called with 32-bit calls like any -m16 function.
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
2:      calll   main
        movb    $0x4C, %ah
        int     $0x21
