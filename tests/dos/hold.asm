; SPDX-License-Identifier: MIT
; HOLD.COM: a test's DOS batch waits here for its Linux side.  It makes
; HOLD.TXT holding "?" in the current directory (a file DOS made, so the
; emulator sees what Linux writes into it) and waits until its first byte
; is "!": errorlevel 0, or 1 after 30 seconds.
        cpu     8086
        org     100h

        mov     dx, hold_name
        xor     cx, cx
        mov     ah, 3Ch
        int     21h
        jc      fail
        mov     bx, ax
        mov     dx, ask
        mov     cx, 1
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
        mov     ax, 40h
        mov     es, ax
        mov     si, [es:6Ch]
poll:
        mov     dx, hold_name
        mov     ax, 3D00h
        int     21h
        jc      later
        mov     bx, ax
        mov     dx, got
        mov     cx, 1
        mov     ah, 3Fh
        int     21h
        mov     ah, 3Eh
        int     21h
        cmp     byte [got], '!'
        je      done
later:
        mov     ax, [es:6Ch]
        sub     ax, si
        cmp     ax, 546                 ; 30 s of ticks
        jae     fail
        mov     ah, 86h
        xor     cx, cx
        mov     dx, 1000
        int     15h
        jmp     poll
done:
        mov     ax, 4C00h
        int     21h
fail:
        mov     ax, 4C01h
        int     21h

hold_name: db 'HOLD.TXT', 0
ask:       db '?'
got:       db 0
