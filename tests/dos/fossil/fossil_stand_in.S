// A FOSSIL driver stand-in for the tests: a resident DOS .COM program in 16-bit real-mode code
// that answers the FOSSIL calls on interrupt 14h for the ports it is told to serve, passes
// every other call on to the handler it found (the BIOS), and records what it was asked to do.
//
//   FOSSIL [ports] [/N]   stays resident. ports: the digits of the port numbers served
//                         (0 = COM1 ... 3 = COM3), all four when none are given. /N: takes no
//                         byte (block write and transmit-no-wait accept nothing, the status
//                         says the output buffer is full), for a door's write bound.
//   FOSSIL /R             writes what the resident copy recorded: FOSSIL.LOG, one line a call
//                         that changes the port ("init 0", "speed 0 A3", "dtr 0 up",
//                         "dtr 0 down", "deinit 0", ...), and FOSSIL.OUT, the bytes it took.
//
// The bytes it takes also go out on the port's UART (base from 0040:0000) when there is one,
// so that a test reads them where a caller would; DTR follows on the UART's modem control
// register. As a revision 5 driver does, initialisation (04h) raises DTR and keeps the speed,
// deinitialisation (05h) leaves DTR as it is, and only 06h lowers it.

        .code16
        .intel_syntax noprefix
        .text
        .globl  _start
_start:
        jmp     install

// --- the resident part -------------------------------------------------------------------

// The entry of interrupt 14h. Revision 5 drivers keep 1954h at offset 6 and their highest
// function after it; the magic after that lets the report find this copy.
        .p2align 1
handler:
        jmp     short handler_body
        .byte   0x90, 0x90, 0x90, 0x90
        .word   0x1954                  // offset 6
        .byte   0x1B                    // offset 8: highest function
magic:  .ascii  "HGFOSSIL"              // offset 9

old_vector:     .word 0, 0              // offset, segment of the handler found at install
served_ports:   .byte 0x0F              // bit n: port n is served
takes_nothing:  .byte 0
log_used:       .word 0
out_used:       .word 0
        .set    LOG_SIZE, 2048
        .set    OUT_SIZE, 8192
        .set    BLOCK_LIMIT, 16         // the most bytes one block write takes

info_block:                             // function 1Bh's answer
        .word   info_end - info_block
        .byte   5                       // the FOSSIL revision it follows
        .byte   0                       // its own revision
info_ident:
        .word   ident, 0                // filled with this segment at install
        .word   0, 0                    // input buffer: size, free
        .word   256, 256                // output buffer: size, free
        .byte   80, 25
info_speed:
        .byte   0xA3                    // 2400 bit/s, 8N1 until function 00h says otherwise
info_end:
ident:  .asciz  "Hopgate test FOSSIL"

handler_body:
        sti
        cmp     ah, 0x1B
        ja      chain
        cmp     dx, 3
        ja      chain
        push    cx
        mov     cl, dl
        mov     ch, cs:[served_ports]
        shr     ch, cl
        test    ch, 1                   // (served_ports >> port) & 1
        pop     cx
        jz      chain
        push    bx
        push    cx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        mov     bp, cs
        mov     ds, bp
        mov     bl, ah
        xor     bh, bh
        shl     bx, 1
        jmp     word ptr [functions + bx]
chain:
        jmp     dword ptr cs:[old_vector]

functions:
        .word   f_speed, f_transmit, f_not_ours, f_status, f_init, f_deinit, f_dtr, f_not_ours
        .word   f_flush, f_purge_out, f_purge_in, f_transmit_no_wait, f_not_ours, f_not_ours
        .word   f_not_ours, f_not_ours, f_not_ours, f_not_ours, f_not_ours, f_not_ours
        .word   f_not_ours, f_not_ours, f_not_ours, f_not_ours, f_not_ours, f_block_write
        .word   f_not_ours, f_info

done:
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     cx
        pop     bx
        iret

// Functions the stand-in does not answer: recorded, AX = 0.
f_not_ours:
        push    ax
        mov     si, offset text_call
        call    log_text
        pop     ax
        mov     al, ah
        call    log_hex
        call    log_space_port
        call    log_end
        xor     ax, ax
        jmp     done

f_speed:                                // 00h: AL = speed code, parity, stop bits, length
        push    ax
        mov     si, offset text_speed
        call    log_text
        call    log_port
        call    log_space
        pop     ax
        push    ax
        call    log_hex
        call    log_end
        pop     ax
        mov     [info_speed], al
        call    uart_set_speed
        call    status_word
        jmp     done

f_transmit:                             // 01h: AL = byte; waits for room (never, here)
        cmp     byte ptr [takes_nothing], 0
        jne     1f
        call    take_byte
        call    status_word
        jmp     done
1:      call    status_word
        or      ah, 0x80                // timed out
        jmp     done

f_status:                               // 03h
        call    status_word
        jmp     done

f_init:                                 // 04h: raises DTR, keeps the speed
        mov     si, offset text_init
        call    log_text
        call    log_port
        call    log_end
        mov     al, 1
        call    set_dtr
        mov     ax, 0x1954
        mov     bx, 0x051B              // revision 5, highest function 1Bh
        // BX is the caller's answer: leave it past the pops.
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     cx
        add     sp, 2                   // the caller's BX
        iret

f_deinit:                               // 05h: DTR is left as it is
        mov     si, offset text_deinit
        call    log_text
        call    log_port
        call    log_end
        jmp     done

f_dtr:                                  // 06h: AL = 1 raises DTR, 0 lowers it
        and     al, 1
        call    set_dtr
        jmp     done

f_flush:                                // 08h: nothing is held back, so nothing to wait for
        mov     si, offset text_flush
        call    log_text
        call    log_port
        call    log_end
        jmp     done

f_purge_out:                            // 09h
        mov     si, offset text_purge_out
        call    log_text
        call    log_port
        call    log_end
        jmp     done

f_purge_in:                             // 0Ah
        mov     si, offset text_purge_in
        call    log_text
        call    log_port
        call    log_end
        jmp     done

f_transmit_no_wait:                     // 0Bh: AX = 1 when the byte was taken, else 0
        cmp     byte ptr [takes_nothing], 0
        jne     1f
        call    take_byte
        mov     ax, 1
        jmp     done
1:      xor     ax, ax
        jmp     done

f_block_write:                          // 19h: CX bytes at ES:DI; AX = how many were taken
        xor     ax, ax
        cmp     byte ptr [takes_nothing], 0
        jne     2f
        mov     bp, cx
        cmp     bp, BLOCK_LIMIT
        jbe     1f
        mov     bp, BLOCK_LIMIT
1:      mov     si, di
        mov     cx, bp
        jcxz    2f
3:      mov     al, es:[si]
        call    take_byte
        inc     si
        loop    3b
        mov     ax, bp
2:      jmp     done

f_info:                                 // 1Bh: CX bytes of the block to ES:DI; AX = count
        push    cx
        mov     si, offset text_info
        call    log_text
        call    log_port
        call    log_end
        pop     cx
        mov     ax, info_end - info_block
        cmp     cx, ax
        jbe     1f
        mov     cx, ax
1:      mov     ax, cx
        mov     si, offset info_block
        cld
        rep     movsb
        jmp     done

// AL = 1 raises DTR on port DX, 0 lowers it: recorded, and set on the UART when there is one.
set_dtr:
        push    ax
        mov     si, offset text_dtr
        call    log_text
        call    log_port
        pop     ax
        push    ax
        mov     si, offset text_up
        test    al, 1
        jnz     1f
        mov     si, offset text_down
1:      call    log_text
        call    log_end
        pop     ax
        call    uart_base
        jz      2f
        push    dx
        mov     cl, al
        add     bx, 4                   // modem control register
        mov     dx, bx
        in      al, dx
        and     al, 0xFE
        or      al, cl
        out     dx, al
        pop     dx
2:      ret

// AX: the status of function 03h for this port. Its output counts as sent once the UART
// has sent its last bit.
status_word:
        mov     ax, 0x6008              // output buffer empty, not full; bit 3 always set
        cmp     byte ptr [takes_nothing], 0
        je      1f
        xor     ah, ah                  // full, and never empty
1:      or      al, 0x80                // carrier
        push    dx
        push    ax
        call    uart_base
        pop     ax
        jz      2f
        push    ax
        lea     dx, [bx + 5]            // line status register
        in      al, dx
        test    al, 0x40                // transmitter empty
        pop     ax
        jnz     2f
        and     ah, 0xBF                // not yet
2:      pop     dx
        ret

// Takes the byte AL: kept for the report, and sent on the port's UART when there is one.
take_byte:
        push    ax
        push    bx
        push    di
        mov     di, [out_used]
        cmp     di, OUT_SIZE
        jae     1f
        mov     [out_buffer + di], al
        inc     word ptr [out_used]
1:      mov     ah, al
        call    uart_base
        jz      3f
        push    cx
        push    dx
        lea     dx, [bx + 5]            // line status register
        mov     cx, 0xFFFF              // a bounded wait for room
2:      in      al, dx
        test    al, 0x20
        loopz   2b
        mov     dx, bx
        mov     al, ah
        out     dx, al
        pop     dx
        pop     cx
3:      pop     di
        pop     bx
        pop     ax
        ret

// Sets port DX's UART to the speed of code AL (bits 7-5) and 8N1, when there is a UART.
uart_set_speed:
        push    dx
        push    ax
        call    uart_base
        jz      1f
        pop     ax
        push    ax
        mov     cl, 5
        shr     al, cl
        xor     ah, ah
        mov     si, ax
        shl     si, 1
        mov     cx, [divisors + si]
        lea     dx, [bx + 3]
        mov     al, 0x83                // divisor latch
        out     dx, al
        mov     dx, bx
        mov     al, cl
        out     dx, al
        inc     dx
        mov     al, ch
        out     dx, al
        lea     dx, [bx + 3]
        mov     al, 0x03                // 8N1
        out     dx, al
1:      pop     ax
        pop     dx
        ret
divisors:                               // 19200, 38400, 300, 600, 1200, 2400, 4800, 9600
        .word   6, 3, 384, 192, 96, 48, 24, 12

// BX: the UART base of port DX from the BIOS data area; ZF set when there is none.
uart_base:
        push    ds
        push    ax
        xor     ax, ax
        mov     ds, ax
        mov     bx, dx
        shl     bx, 1
        mov     bx, [0x400 + bx]
        pop     ax
        pop     ds
        test    bx, bx
        ret

// The log: text appended to log_buffer while there is room.
log_text:                               // SI: a zero-ended text
        push    ax
1:      lodsb
        test    al, al
        jz      2f
        call    log_char
        jmp     1b
2:      pop     ax
        ret
log_char:                               // AL
        push    di
        mov     di, [log_used]
        cmp     di, LOG_SIZE
        jae     1f
        mov     [log_buffer + di], al
        inc     word ptr [log_used]
1:      pop     di
        ret
log_hex:                                // AL as two hex digits
        push    ax
        push    cx
        mov     ah, al
        mov     cl, 4
        shr     al, cl
        call    log_digit
        mov     al, ah
        and     al, 0x0F
        call    log_digit
        pop     cx
        pop     ax
        ret
log_digit:
        add     al, '0'
        cmp     al, '9'
        jbe     1f
        add     al, 'A' - '9' - 1
1:      jmp     log_char
log_space_port:
        call    log_space
log_port:                               // DX's port number as one digit
        push    ax
        mov     al, dl
        add     al, '0'
        call    log_char
        pop     ax
        ret
log_space:
        push    ax
        mov     al, ' '
        call    log_char
        pop     ax
        ret
log_end:
        push    ax
        mov     al, 13
        call    log_char
        mov     al, 10
        call    log_char
        pop     ax
        ret

text_call:      .asciz "call "
text_speed:     .asciz "speed "
text_init:      .asciz "init "
text_deinit:    .asciz "deinit "
text_dtr:       .asciz "dtr "
text_up:        .asciz " up"
text_down:      .asciz " down"
text_flush:     .asciz "flush "
text_purge_out: .asciz "purge-out "
text_purge_in:  .asciz "purge-in "
text_info:      .asciz "info "

log_buffer = .
out_buffer = log_buffer + LOG_SIZE
resident_end = out_buffer + OUT_SIZE

// --- the transient part: overwritten by the buffers once resident -------------------------

install:
        cld
        mov     si, 0x81                // the command line
        xor     bl, bl                  // the ports named
1:      lodsb
        cmp     al, 13
        je      4f
        cmp     al, '/'
        je      2f
        cmp     al, '0'
        jb      1b
        cmp     al, '3'
        ja      1b
        mov     cl, al
        sub     cl, '0'
        mov     al, 1
        shl     al, cl
        or      bl, al
        jmp     1b
2:      lodsb
        or      al, 0x20
        cmp     al, 'n'
        jne     3f
        mov     byte ptr [takes_nothing], 1
        jmp     1b
3:      cmp     al, 'r'
        je      report
        jmp     usage
4:      test    bl, bl
        jz      5f
        mov     [served_ports], bl
5:      mov     [info_ident + 2], cs
        mov     ax, 0x3514              // the handler found
        int     0x21
        mov     [old_vector], bx
        mov     [old_vector + 2], es
        mov     ax, 0x2514
        mov     dx, offset handler
        int     0x21
        mov     dx, offset text_installed
        mov     ah, 0x09
        int     0x21
        // The files it was started with (a redirected screen among them) are not held while
        // it stays: another program may write them next.
        xor     bx, bx
6:      mov     ah, 0x3E
        int     0x21
        inc     bx
        cmp     bx, 5
        jb      6b
        mov     dx, offset resident_end + 15
        mov     cl, 4
        shr     dx, cl
        mov     ax, 0x3100              // stays resident, errorlevel 0
        int     0x21

usage:
        mov     dx, offset text_usage
        mov     ah, 0x09
        int     0x21
        mov     ax, 0x4C02
        int     0x21

// Finds the resident copy through interrupt 14h and writes its records.
report:
        mov     ax, 0x3514
        int     0x21                    // ES:BX: the handler
        lea     di, [bx + 9]
        mov     si, offset magic
        mov     cx, 8
        repe    cmpsb
        jne     not_found
        sub     bx, offset handler      // the resident copy's offsets are ours
        jnz     not_found
        push    ds
        push    es
        pop     ds                      // DS: the resident copy
        mov     dx, offset name_log
        mov     si, offset log_buffer
        mov     cx, [log_used]
        call    write_file
        mov     dx, offset name_out
        mov     si, offset out_buffer
        mov     cx, [out_used]
        call    write_file
        pop     ds
        mov     ax, 0x4C00
        int     0x21
not_found:
        mov     dx, offset text_not_found
        mov     ah, 0x09
        int     0x21
        mov     ax, 0x4C03
        int     0x21

// Writes CX bytes at DS:SI to the file named at CS:DX; ends with errorlevel 4 on a failure.
write_file:
        push    cx
        push    ds
        push    cs
        pop     ds
        mov     ah, 0x3C
        xor     cx, cx
        int     0x21
        pop     ds
        pop     cx
        jc      write_failed
        mov     bx, ax
        mov     dx, si
        mov     ah, 0x40
        int     0x21
        jc      write_failed
        mov     ah, 0x3E
        int     0x21
        jc      write_failed
        ret
write_failed:
        mov     ax, 0x4C04
        int     0x21

name_log:       .asciz "FOSSIL.LOG"
name_out:       .asciz "FOSSIL.OUT"
text_installed: .ascii "Hopgate test FOSSIL resident on interrupt 14h\r\n$"
text_usage:     .ascii "usage: FOSSIL [0123] [/N] | FOSSIL /R\r\n$"
text_not_found: .ascii "FOSSIL: no resident copy found\r\n$"
