/* SCRDUMP TEXT COLOURS: writes the text screen as it stands to TEXT, one line a row, CR LF
   ends, blanks at a row's end left off; and to COLOURS the attribute of each of those cells
   as two hexadecimal digits (background and foreground, 0A light green on black). Run after
   a program in the same DOSBox session, it shows the tests what that program left on the
   sysop's screen. */
#include <go32.h>
#include <stdio.h>
#include <sys/farptr.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  /* The BIOS keeps the screen's shape in its data area at 0040:0000: columns at 4Ah (word),
     rows less one at 84h (byte), the offset of the page shown at 4Eh (word). */
  unsigned columns = _farpeekw(_dos_ds, 0x44A);
  unsigned rows = _farpeekb(_dos_ds, 0x484) + 1u;
  unsigned page = _farpeekw(_dos_ds, 0x44E);
  if (columns == 0 || columns > 132) columns = 80;
  if (rows < 25 || rows > 60) rows = 25;
  FILE* text = fopen(argv[1], "wb");
  FILE* colours = fopen(argv[2], "wb");
  if (!text || !colours) return 1;
  for (unsigned row = 0; row < rows; ++row) {
    char cells[132];
    unsigned char attributes[132];
    unsigned length = 0;
    for (unsigned column = 0; column < columns; ++column) {
      /* Colour text memory at B800:0000: a character and its attribute for each cell. */
      unsigned long cell = 0xB8000ul + page + 2ul * (row * columns + column);
      cells[column] = (char)_farpeekb(_dos_ds, cell);
      attributes[column] = _farpeekb(_dos_ds, cell + 1);
      if (cells[column] != ' ' && cells[column] != '\0') length = column + 1;
    }
    fwrite(cells, 1, length, text);
    fputs("\r\n", text);
    for (unsigned column = 0; column < length; ++column)
      fprintf(colours, "%02X", attributes[column]);
    fputs("\r\n", colours);
  }
  return fclose(text) == 0 && fclose(colours) == 0 ? 0 : 1;
}
