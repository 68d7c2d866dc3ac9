; SPDX-License-Identifier: MIT
; VL3.COM: vl3's command words for a board inside a DOS emulator, asked
; of vl3watch (standin.inc).  VL3 UPDATE 1, VL3 COMPILE, VL3 GETMAIL 1
; run as they would on DOS; with no answer in time nothing is done and
; the index stays as it is.

%define PROG_NAME 'VL3'
%define WAIT_ENV 'VL3WAIT='
DEFAULT_WAIT      equ 60
DEFAULT_LONG_WAIT equ 600

%include "standin.inc"

; VL3<command letter>_<task letter>.REQ: each command word of each line
; its own file.  COMPILE waits the long wait.
name_request:
        mov     al, '_'
        mov     cx, [word_count]
        jcxz    .command
        mov     si, [word_off]
        mov     al, [si]
        call    name_char
.command:
        mov     [command_letter], al
        mov     al, 'R'
        cmp     word [word_count], 2
        jb      .task
        mov     si, [word_off + 2]
        mov     al, [si]
.task:  call    name_char
        mov     [task_letter], al
        call    is_compile
        jne     .name
        mov     ax, [wait_long]
        mov     [wait_secs], ax
.name:  push    cs
        pop     es
        mov     di, req_name
        mov     ax, 'VL'
        stosw
        mov     al, '3'
        stosb
        mov     al, [command_letter]
        stosb
        mov     al, '_'
        stosb
        mov     al, [task_letter]
        stosb
        mov     si, name_tail
        call    copy_z
        mov     byte [di], 0
        ret

; ZF set when the first word is COMPILE, in any case.
is_compile:
        cmp     word [word_count], 0
        je      .no
        cmp     word [word_len], 7
        jne     .no
        mov     si, [word_off]
        mov     di, compile_word
        mov     cx, 7
.char:  lodsb
        call    upper
        cmp     al, [di]
        jne     .no
        inc     di
        loop    .char
        cmp     al, al
        ret
.no:    or      sp, sp                  ; ZF clear
        ret

give_up:
        ret

command_letter: db 0
name_tail:      db '.REQ', 0
compile_word:   db 'COMPILE'
