; SPDX-License-Identifier: MIT
; MIDNIGHT.COM: GETVL3 9 started four ticks before midnight, with the
; timer count starting again at 0 there and the midnight flag set, as a
; BIOS does (DOSBox's own count runs on past a day).  Says "waited" when
; GETVL3 gave up no sooner than its wait (GETVL3WAIT=1: 18 ticks, so at
; least 9 ticks past midnight), else "gave up early"; ends with GETVL3's
; errorlevel.
        cpu     8086
        org     100h

        mov     sp, stack_top
        mov     bx, prog_end + 15       ; memory for the child
        mov     cl, 4
        shr     bx, cl
        mov     ah, 4Ah
        int     21h
        mov     ax, 351Ch
        int     21h
        mov     [old_1c], bx
        mov     [old_1c + 2], es
        mov     dx, tick
        mov     ax, 251Ch
        int     21h
        mov     ah, 1                   ; 1800B0h - 4
        mov     cx, 0018h
        mov     dx, 00ACh
        int     1Ah
        push    cs
        pop     es
        mov     ax, cs
        mov     [tail_ptr + 2], ax
        mov     [fcb1 + 2], ax
        mov     [fcb2 + 2], ax
        mov     [saved_sp], sp
        mov     dx, child
        mov     bx, exec_block
        mov     ax, 4B00h
        int     21h
        cli
        mov     bx, cs
        mov     ss, bx
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, bx
        mov     es, bx
        push    ds
        lds     dx, [old_1c]
        mov     ax, 251Ch
        int     21h
        pop     ds
        mov     ah, 4Dh
        int     21h
        mov     [code], al
        mov     ax, 40h
        mov     es, ax
        mov     dx, early
        cmp     word [es:6Eh], 0
        jne     .say
        cmp     word [es:6Ch], 9
        jb      .say
        mov     dx, waited
.say:   mov     ah, 9
        int     21h
        mov     al, [code]
        mov     ah, 4Ch
        int     21h

; The timer's user hook, after the count went up.
tick:   push    ax
        push    ds
        mov     ax, 40h
        mov     ds, ax
        cmp     word [6Eh], 18h
        jb      .out
        ja      .wrap
        cmp     word [6Ch], 0B0h
        jb      .out
.wrap:  mov     word [6Ch], 0
        mov     word [6Eh], 0
        mov     byte [70h], 1
.out:   pop     ds
        pop     ax
        jmp     far [cs:old_1c]

child:      db 'GETVL3.COM', 0
tail:       db 2, ' 9', 13
exec_block: dw 0
tail_ptr:   dw tail, 0
fcb1:       dw 5Ch, 0
fcb2:       dw 6Ch, 0
waited:     db 'waited', 13, 10, '$'
early:      db 'gave up early', 13, 10, '$'

        section .bss
old_1c:     resw 2
saved_sp:   resw 1
code:       resw 1
stack:      resb 512
stack_top:
prog_end:
