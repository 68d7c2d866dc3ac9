; SPDX-License-Identifier: MIT
; GETVL3.COM: the logon report of a board inside a DOS emulator, asked of
; vl3watch (standin.inc).  GETVL3 [task]: the report for the task's line.
; With no answer in time the line's display files are emptied, so the
; caller is never shown an earlier caller's list.

%define PROG_NAME 'GETVL3'
%define WAIT_ENV 'GETVL3WAIT='
DEFAULT_WAIT      equ 5
DEFAULT_LONG_WAIT equ 5

%include "standin.inc"

; The task parameter as getvl3 takes it: none R, one word that word, more
; the second; its first letter names the line.
name_request:
        mov     al, 'R'
        mov     cx, [word_count]
        jcxz    .have
        xor     bx, bx
        cmp     cx, 1
        je      .word
        inc     bx
.word:  call    task_of_word
.have:  mov     [task_letter], al
        push    cs
        pop     es
        mov     di, req_name
        mov     si, name_head
        call    copy_z
        mov     al, [task_letter]
        call    name_char
        stosb
        mov     si, name_tail
        call    copy_z
        mov     byte [di], 0
        ret

; OutputPath\vlist<suffix>.bbs and OutputPath\msgbase<suffix>.bbs, as
; getvl3 names them, emptied where they exist.
give_up:
        mov     si, list_name
        call    display_path
        call    empty_if_present
        mov     si, text_name
        call    display_path
        call    empty_if_present
        ret

; DX: out_path, a backslash unless it ends in one, the name at SI, the
; suffix (the task letter, none for R) and ".bbs", in path_buf.
display_path:
        push    si
        push    cs
        pop     es
        mov     di, path_buf
        mov     si, out_path
        call    copy_z
        cmp     di, path_buf
        je      .sep
        cmp     byte [di - 1], '\'
        je      .name
.sep:   mov     al, '\'
        stosb
.name:  pop     si
        call    copy_z
        mov     al, [task_letter]
        cmp     al, 'R'
        je      .ext
        stosb
.ext:   mov     si, bbs_ext
        call    copy_z
        mov     byte [di], 0
        mov     dx, path_buf
        ret

name_head: db 'GETVL3_', 0
name_tail: db '.REQ', 0
list_name: db 'vlist', 0
text_name: db 'msgbase', 0
bbs_ext:   db '.bbs', 0
