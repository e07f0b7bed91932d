/* SCRDUMP FILE: writes the text screen as it stands to FILE, one line a row, CR LF ends,
   blanks at a row's end left off. Run after a program in the same DOSBox session, it shows
   the tests what that program left on the sysop's screen. */
#include <go32.h>
#include <stdio.h>
#include <sys/farptr.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* The BIOS keeps the screen's shape in its data area at 0040:0000: columns at 4Ah (word),
     rows less one at 84h (byte), the offset of the page shown at 4Eh (word). */
  unsigned columns = _farpeekw(_dos_ds, 0x44A);
  unsigned rows = _farpeekb(_dos_ds, 0x484) + 1u;
  unsigned page = _farpeekw(_dos_ds, 0x44E);
  if (columns == 0 || columns > 132) columns = 80;
  if (rows < 25 || rows > 60) rows = 25;
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 1;
  for (unsigned row = 0; row < rows; ++row) {
    char text[133];
    unsigned length = 0;
    for (unsigned column = 0; column < columns; ++column) {
      /* Colour text memory at B800:0000, a character and its attribute for each cell. */
      char c = (char)_farpeekb(_dos_ds, 0xB8000u + page + 2u * (row * columns + column));
      text[column] = c;
      if (c != ' ' && c != '\0') length = column + 1;
    }
    fwrite(text, 1, length, out);
    fputs("\r\n", out);
  }
  return fclose(out) == 0 ? 0 : 1;
}
