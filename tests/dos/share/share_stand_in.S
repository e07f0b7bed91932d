// A SHARE stand-in for the tests: a resident DOS .COM program in 16-bit real-mode code that
// answers DOS's region locks (interrupt 21h function 5Ch) where DOSBox refuses them as an
// invalid function, so that two programs in one DOSBox session can contend for a lock.
//
//   LOCKS                    stays resident and answers 5Ch: a lock (AL = 00h) of a region
//                            that overlaps one held (by any program, on any file) is refused
//                            with error 21h, lock violation; an unlock (01h) gives back a
//                            region its program and handle hold. A program's locks go when it
//                            closes the handle (3Eh) or ends (00h, 4Ch), as with SHARE.
//   LOCKS /H name [ticks]    another program holding a lock: opens the file `name`, locks its
//                            first byte through the resident copy and stays resident with it.
//                            With `ticks`, it lets the lock go after that many clock ticks.
//
// The tests lock only one file, so the file a region belongs to is not told apart.

        .code16
        .intel_syntax noprefix
        .text
        .globl  _start
_start:
        jmp     install

// --- the resident part -------------------------------------------------------------------

old_21:         .word 0, 0
old_1c:         .word 0, 0
hold_psp:       .word 0                 // the holder's program, when it holds
hold_ticks:     .word 0                 // ticks left before it lets go; 0: never

req_psp:        .word 0
req_handle:     .word 0
req_off:        .word 0, 0              // low, high
req_end:        .word 0, 0              // the byte after the region

        .set    ENTRIES, 8
        .set    ENTRY, 12               // program, handle, offset (2 words), end (2 words)
table:  .fill   ENTRIES * ENTRY, 1, 0

handler_21:
        cmp     ah, 0x5C
        je      share_call
        cmp     ah, 0x3E
        je      on_close
        cmp     ah, 0x4C
        je      on_exit
        test    ah, ah
        je      on_exit
chain_21:
        jmp     dword ptr cs:[old_21]

// The current program's PSP in BX, through the DOS found at install (int 21h 62h).
current_psp:
        push    ax
        mov     ah, 0x62
        pushf
        call    dword ptr cs:[old_21]
        pop     ax
        ret

on_close:                               // BX: the handle being closed
        push    ax
        push    bx
        push    cx
        push    si
        push    ds
        mov     ax, cs
        mov     ds, ax
        mov     cx, bx
        call    current_psp
        mov     si, offset table
        mov     ax, ENTRIES
1:      cmp     [si], bx
        jne     2f
        cmp     [si + 2], cx
        jne     2f
        mov     word ptr [si], 0
2:      add     si, ENTRY
        dec     ax
        jnz     1b
        pop     ds
        pop     si
        pop     cx
        pop     bx
        pop     ax
        jmp     chain_21

on_exit:
        push    bx
        call    current_psp
        call    drop_program
        pop     bx
        jmp     chain_21

// Drops every lock of the program BX.
drop_program:
        push    ax
        push    si
        mov     si, offset table
        mov     ax, ENTRIES
1:      cmp     cs:[si], bx
        jne     2f
        mov     word ptr cs:[si], 0
2:      add     si, ENTRY
        dec     ax
        jnz     1b
        pop     si
        pop     ax
        ret

share_call:
        sti
        cmp     al, 0x7E                // is the stand-in there? AX = 4853h
        jne     1f
        mov     ax, 0x4853
        clc
        retf    2
1:      cmp     al, 0x7F                // drops every lock of the program BX; no DOS call
        jne     2f
        call    drop_program
        clc
        retf    2
2:      cmp     al, 1
        ja      chain_21                // what DOS does with the rest
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    ds
        push    ax
        mov     ax, cs
        mov     ds, ax
        mov     [req_handle], bx
        mov     [req_off], dx
        mov     [req_off + 2], cx
        add     dx, di
        adc     cx, si
        mov     [req_end], dx
        mov     [req_end + 2], cx
        call    current_psp
        mov     [req_psp], bx
        pop     ax
        push    ax
        test    al, al
        jz      do_lock
        jmp     do_unlock

do_lock:
        mov     si, offset table
        mov     cx, ENTRIES
1:      cmp     word ptr [si], 0
        je      3f
        // Overlap: the request starts before the entry's end and the entry starts before the
        // request's end (unsigned, 32 bits).
        mov     ax, [req_off + 2]
        cmp     ax, [si + 10]
        jb      2f
        ja      3f
        mov     ax, [req_off]
        cmp     ax, [si + 8]
        jae     3f
2:      mov     ax, [si + 6]
        cmp     ax, [req_end + 2]
        jb      refused
        ja      3f
        mov     ax, [si + 4]
        cmp     ax, [req_end]
        jb      refused
3:      add     si, ENTRY
        loop    1b
        mov     si, offset table
        mov     cx, ENTRIES
4:      cmp     word ptr [si], 0
        je      5f
        add     si, ENTRY
        loop    4b
        mov     ax, 0x24                // sharing buffer overflow
        jmp     failed
5:      mov     ax, [req_psp]
        mov     [si], ax
        mov     ax, [req_handle]
        mov     [si + 2], ax
        mov     ax, [req_off]
        mov     [si + 4], ax
        mov     ax, [req_off + 2]
        mov     [si + 6], ax
        mov     ax, [req_end]
        mov     [si + 8], ax
        mov     ax, [req_end + 2]
        mov     [si + 10], ax
        jmp     succeeded

do_unlock:
        mov     si, offset table
        mov     cx, ENTRIES
1:      mov     ax, [req_psp]
        cmp     [si], ax
        jne     2f
        mov     ax, [req_handle]
        cmp     [si + 2], ax
        jne     2f
        mov     ax, [req_off]
        cmp     [si + 4], ax
        jne     2f
        mov     ax, [req_off + 2]
        cmp     [si + 6], ax
        jne     2f
        mov     ax, [req_end]
        cmp     [si + 8], ax
        jne     2f
        mov     ax, [req_end + 2]
        cmp     [si + 10], ax
        jne     2f
        mov     word ptr [si], 0
        jmp     succeeded
2:      add     si, ENTRY
        loop    1b
        jmp     refused

refused:
        mov     ax, 0x21                // lock violation
failed:
        pop     di                      // the caller's AX, replaced by the error
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        stc
        retf    2
succeeded:
        pop     ax
        pop     ds
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        clc
        retf    2

// The holder's clock: lets its locks go when its ticks have passed.
handler_1c:
        cmp     word ptr cs:[hold_ticks], 0
        je      1f
        dec     word ptr cs:[hold_ticks]
        jnz     1f
        push    ax
        push    bx
        mov     ax, 0x5C7F
        mov     bx, cs:[hold_psp]
        int     0x21
        pop     bx
        pop     ax
1:      jmp     dword ptr cs:[old_1c]

resident_end:

// --- the transient part ------------------------------------------------------------------

install:
        cld
        mov     si, 0x81
1:      lodsb
        cmp     al, ' '
        je      1b
        cmp     al, '/'
        je      holder
        cmp     al, 13
        jne     usage
        // The stand-in itself.
        mov     ax, 0x3521
        int     0x21
        mov     [old_21], bx
        mov     [old_21 + 2], es
        mov     ax, 0x2521
        mov     dx, offset handler_21
        int     0x21
        mov     dx, offset text_installed
        jmp     stay

holder:
        lodsb
        or      al, 0x20
        cmp     al, 'h'
        jne     usage
2:      lodsb
        cmp     al, ' '
        je      2b
        cmp     al, 13
        je      usage
        lea     dx, [si - 1]            // the name
3:      lodsb
        cmp     al, ' '
        je      4f
        cmp     al, 13
        jne     3b
4:      mov     byte ptr [si - 1], 0
        push    dx                      // the name, which the multiplication below clobbers
        xor     bx, bx                  // the ticks
        cmp     al, 13
        je      6f
5:      lodsb
        cmp     al, '0'
        jb      6f
        cmp     al, '9'
        ja      6f
        sub     al, '0'
        xor     ah, ah
        push    ax
        mov     ax, 10
        mul     bx
        pop     bx
        add     bx, ax
        jmp     5b
6:      pop     dx
        mov     [hold_ticks], bx
        mov     ax, 0x5C7E
        int     0x21
        jc      no_stand_in
        cmp     ax, 0x4853
        jne     no_stand_in
        mov     ax, 0x3D42              // read and write, deny none
        int     0x21
        jc      not_opened
        mov     bx, ax
        mov     ax, 0x5C00
        xor     cx, cx
        xor     dx, dx
        xor     si, si
        mov     di, 1
        int     0x21
        jc      not_locked
        mov     ah, 0x62
        int     0x21
        mov     [hold_psp], bx
        cmp     word ptr [hold_ticks], 0
        je      7f
        mov     ax, 0x351C
        int     0x21
        mov     [old_1c], bx
        mov     [old_1c + 2], es
        mov     ax, 0x251C
        mov     dx, offset handler_1c
        int     0x21
7:      mov     dx, offset text_holding
stay:
        mov     ah, 0x09
        int     0x21
        mov     dx, offset resident_end + 15
        mov     cl, 4
        shr     dx, cl
        mov     ax, 0x3100
        int     0x21

usage:
        mov     dx, offset text_usage
        mov     al, 2
        jmp     fail
no_stand_in:
        mov     dx, offset text_no_stand_in
        mov     al, 3
        jmp     fail
not_opened:
        mov     dx, offset text_not_opened
        mov     al, 4
        jmp     fail
not_locked:
        mov     dx, offset text_not_locked
        mov     al, 5
fail:
        push    ax
        mov     ah, 0x09
        int     0x21
        pop     ax
        mov     ah, 0x4C
        int     0x21

text_installed:   .ascii "Hopgate test SHARE resident on interrupt 21h function 5Ch\r\n$"
text_holding:     .ascii "LOCKS: holding the lock\r\n$"
text_usage:       .ascii "usage: LOCKS | LOCKS /H name [ticks]\r\n$"
text_no_stand_in: .ascii "LOCKS: the resident stand-in is not there\r\n$"
text_not_opened:  .ascii "LOCKS: the file could not be opened\r\n$"
text_not_locked:  .ascii "LOCKS: the lock was refused\r\n$"
