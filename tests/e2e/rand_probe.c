/* Preloaded into the built saver by the rand test: before the saver's own code runs, it
 * finds the program's rand and srand in the executable's symbol table, seeds with 1,
 * prints the first three numbers and ends the process. It also fails when the program
 * takes rand or srand from a shared library, or hands its own to them (the dynamic symbol
 * table names either). Nothing of the saver runs. */
#define _GNU_SOURCE
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*RandFn)(void);
typedef void (*SrandFn)(unsigned int);

static void fail(const char* what, const char* name)
{
    fprintf(stderr, "rand probe: %s%s\n", name, what);
    _exit(1);
}

static int mainProgramBase(struct dl_phdr_info* info, size_t size, void* base)
{
    (void)size;
    *(ElfW(Addr)*)base = info->dlpi_addr;
    return 1;   /* the first object listed is the program itself */
}

/* The value of the defined function NAME in the symbol table of type KIND (SHT_SYMTAB or
 * SHT_DYNSYM); 0 when absent. *listed tells whether the name appears there at all. */
static ElfW(Addr) findSymbol(const unsigned char* file, Elf64_Word kind, const char* name,
                             int* listed)
{
    const ElfW(Ehdr)* header = (const ElfW(Ehdr)*)file;
    const ElfW(Shdr)* sections = (const ElfW(Shdr)*)(file + header->e_shoff);
    *listed = 0;
    for (int s = 0; s < header->e_shnum; ++s) {
        if (sections[s].sh_type != kind)
            continue;
        const ElfW(Sym)* symbols = (const ElfW(Sym)*)(file + sections[s].sh_offset);
        const char* names = (const char*)(file + sections[sections[s].sh_link].sh_offset);
        size_t count = sections[s].sh_size / sizeof(ElfW(Sym));
        for (size_t i = 0; i < count; ++i) {
            if (strcmp(names + symbols[i].st_name, name) != 0)
                continue;
            *listed = 1;
            if (symbols[i].st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbols[i].st_info) == STT_FUNC)
                return symbols[i].st_value;
        }
    }
    return 0;
}

__attribute__((constructor)) static void probe(void)
{
    int fd = open("/proc/self/exe", O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
        fail("cannot read the program", "");
    const unsigned char* file = mmap(NULL, info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (file == MAP_FAILED || memcmp(file, ELFMAG, SELFMAG) != 0)
        fail("the program is not an ELF file", "");
    int listed = 0;
    const char* names[] = {"rand", "srand"};
    for (int n = 0; n < 2; ++n) {
        findSymbol(file, SHT_DYNSYM, names[n], &listed);
        if (listed)
            fail(" is in the dynamic symbol table: shared with the libraries", names[n]);
    }
    ElfW(Addr) randAt = findSymbol(file, SHT_SYMTAB, "rand", &listed);
    ElfW(Addr) srandAt = findSymbol(file, SHT_SYMTAB, "srand", &listed);
    if (!randAt || !srandAt)
        fail("the program defines no rand/srand of its own", "");
    ElfW(Addr) base = 0;
    dl_iterate_phdr(mainProgramBase, &base);
    RandFn ownRand = (RandFn)(base + randAt);
    SrandFn ownSrand = (SrandFn)(base + srandAt);
    ownSrand(1);
    int a = ownRand(), b = ownRand(), c = ownRand();
    printf("%d %d %d\n", a, b, c);
    fflush(stdout);
    _exit(0);
}
