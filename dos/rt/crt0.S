# Start-up code of a .COM: DOS enters at 100h with CS = DS = ES = SS = PSP and SP near FFFEh.
# gcc's -m16 code assumes DF = 0, DS = ES = SS, and addresses the stack through ESP.
        .code16
        .section .text.crt0,"ax",@progbits
        .globl  _start

# Room the stack needs below SP, clear of .bss.
        .set    STACK_RESERVE, 0x800
# The exit code when the program does not fit: DOS's own error number for too little memory.
        .set    NO_MEMORY_EXIT, 8

_start:
        cld
        movzwl  %sp, %esp
        # With less than 64 KB free, DOS gives a .COM a smaller block and SP at its top: a stack
        # that low would lie in .bss, which is cleared next. The block's size is the PSP word at
        # 02h (the segment behind the block) minus CS, in paragraphs.
        cmpw    $__bss_end + STACK_RESERVE, %sp
        jb      9f
        movw    0x02, %ax
        movw    %cs, %bx
        subw    %bx, %ax
        jb      9f
        cmpw    $0x1000, %ax
        jae     1f
        shlw    $4, %ax
        cmpw    $__bss_end + STACK_RESERVE, %ax
        jb      9f
1:
        # DOS does not clear the memory behind the image.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        # DelayMs is measured once, here, so that no later call stalls for it.
        calll   GlimrCalibrateDelay
        # Static constructors: 32-bit code pointers, called with 32-bit calls like any -m16 function.
        movw    $__init_array_start, %si
2:      cmpw    $__init_array_end, %si
        jae     3f
        calll   *(%si)
        addw    $4, %si
        jmp     2b
3:      calll   main
        # Out through ExitProgram, which puts back what the program hooked.
        pushl   %eax
        calll   GlimrExit

9:      movw    $NoMemoryText, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C00 + NO_MEMORY_EXIT, %ax
        int     $0x21

NoMemoryText:
        .ascii  "Not enough memory.\r\n$"
