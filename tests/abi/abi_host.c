/* A host adapter written in plain C, built apart from the library: it declares the interface tables
 * itself, slot by slot, loads the bundle with dlopen and calls through those slots. A slot that moves
 * in the library makes one of these calls land on the wrong operation. */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#pragma pack(push, 4)
/* Loads the bundle named on the command line, asks its exported function for the library object
   and walks from there to effects, services, a frame processor and a preset saver. Calls go
   through Slot, which reads a function pointer out of the object's table; the call site casts it
   to the expected signature and passes the object itself as first argument. Reference counts are
   part of what is tested, so a successful Query has to be paired with a Release. CHECK only counts
   failures and lets the run go on; main turns the count into the exit status. */
typedef struct {
    unsigned long Data1;
    unsigned short Data2, Data3;
    unsigned char Data4[8];
} GUID;
/* With four-byte packing this takes 20 bytes: three integers fill 12 and the pointer follows at
   once, where natural alignment would put it at 16 and make the size 24. */
typedef struct {
    int32_t nVersion, nRevision, nBuild;
    const char* pCopyRight;
} ProductVersion;
/* The packing matters here: nSize is followed by a pointer at offset 4, NLEVersion starts at 28
   and its pCopyRight at 40. With natural alignment these would be 8, 32 and 48, and the whole
   would take 64 bytes instead of 56. */
typedef struct {
    uint32_t nSize;
    const char* pHostName;
    const char* pHelpFile;
    uint32_t dwCaps, dwInstanceID;
    ProductVersion NLEVersion;
    void* pInterface;
} HostInfoEx;
#pragma pack(pop)

/* Declared after the pack is popped, though the layout would be the same either way: two pointers
   and two 32-bit values fill 24 bytes without a gap. */
typedef struct {
    const char* pHostName;
    const char* pHelpFile;
    uint32_t dwCaps, dwInstanceID;
} HostInfo;

/* Kept as bytes because the checks look at just one field, at offset 272. The size still has to
   cover the whole record, since the library writes into the caller's copy. */
typedef struct {
    unsigned char raw[276];
} EffectParamSetup;

/* The pointer and seven integers end at byte 36, the flag sits there, and padding rounds the size
   up to 40. The flag is a byte and not a bool so that a value such as 2 can be stored. */
typedef struct {
    unsigned char* pBuffer;
    int32_t nWidth, nHeight, nByteSpan, nDepth, nReserved1, nReserved2, pfPixelFormat;
    unsigned char bFlipped;
} FrameParams;

typedef struct {
    int32_t left, top, right, bottom;
} Rect;

/* The first word of an object is the pointer to its function table, which is all that C needs to
   call a C++ virtual function. */
typedef struct {
    void** vtbl;
} Object;

/* 20 and not 16, because unsigned long has eight bytes on this platform: 8 + 2 + 2 + 8. Unpacked,
   the struct would be padded to 24. */
_Static_assert(sizeof(GUID) == 20, "GUID");
_Static_assert(sizeof(HostInfoEx) == 56, "HostInfoEx");
_Static_assert(sizeof(HostInfo) == 24, "HostInfo");
_Static_assert(sizeof(FrameParams) == 40, "FrameParams");

static const GUID kIUnknown = {0x00000000UL, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID kEffectLibrary = {0x9B8D0B5FUL, 0x065A, 0x46B1, {0x88, 0x9C, 0xF0, 0x57, 0x93, 0x4C, 0xE8, 0xA4}};
static const GUID kVideoEffect = {0x0BCF7FCDUL, 0x6BE5, 0x4A40, {0x9A, 0x49, 0xA6, 0x8D, 0x6B, 0xF6, 0x60, 0x26}};
static const GUID kVideoGPUEffect = {0x418A60D9UL, 0xFCA6, 0x434F, {0x9F, 0xE8, 0xEB, 0x6B, 0xC1, 0x1C, 0x5C, 0x13}};
static const GUID kParamToolTip = {0xC40A4523UL, 0xECE1, 0x493B, {0xA7, 0x3D, 0xEC, 0xF1, 0x15, 0x38, 0xF6, 0x00}};
static const GUID kFrameProcessor = {0xB9D19C11UL, 0x28CC, 0x4C17, {0x80, 0xC6, 0x23, 0x5D, 0xAD, 0x31, 0x68, 0x4A}};
static const GUID kPresetSaver = {0x44CD1462UL, 0x6E3D, 0x438E, {0x9B, 0x72, 0x8C, 0x53, 0x3A, 0xA8, 0xFD, 0x8C}};
static const GUID kProductServices = {0x163CDC02UL, 0xE804, 0x488A, {0x99, 0x44, 0x0A, 0x5E, 0xA1, 0x47, 0x9D, 0xC0}};
static const GUID kProductServices5 = {0xFDA63050UL, 0x92AF, 0x4B60, {0xA9, 0x97, 0x78, 0x4D, 0xC9, 0x1A, 0x94, 0x1F}};
static const GUID kProductServicesGPU = {0xBDCA0E65UL, 0x4CC9, 0x4D5B, {0x88, 0x00, 0xF8, 0xA8, 0xD2, 0x64, 0xC5, 0xFA}};
static const GUID kProductStatistics = {0x0F104A5FUL, 0x038D, 0x4A43, {0x8D, 0xBC, 0xD3, 0x31, 0xB5, 0x9F, 0xCD, 0xD0}};

/* IUnknown: 0 QueryInterface, 1 AddRef, 2 Release, 3 and 4 the destructors. */
typedef int32_t (*QueryInterfaceFn)(void*, const GUID*, void**);
typedef unsigned long (*CountFn)(void*);
/* IEffectLibrary from slot 5. */
enum { kLibGetName = 5, kLibCreateEffect, kLibOpenHelp, kLibGetProductServices, kLibGetFrameProcessor, kLibGetPresetSaver };
/* IVideoEffect from slot 5, IVideoGPUEffect after it. */
enum { kFxGetName = 5, kFxGetCaps, kFxEnumParam, kFxRender, kFxEnumPreset, kFxEnumPresetData, kFxGetGPUCaps, kFxRenderGPU };
/* IFrameProcessor from slot 5; the processor's own ResizeCrop follows the interface's eighteen. */
enum { kFpCopy = 5, kFpFlipFrameInPlace = 17, kFpResizeCrop = 23 };
/* The services tables: position p after the five IUnknown entries is slot 4 + p. */
#define SERVICES_SLOT(position) (4 + (position))

static int g_failures = 0, g_checks = 0;
/* The condition is evaluated exactly once, which matters because many conditions are themselves
   calls that change reference counts. */
#define CHECK(cond)                                                          \
    do {                                                                     \
        ++g_checks;                                                          \
        if (!(cond)) {                                                       \
            ++g_failures;                                                    \
            fprintf(stderr, "abi_host: %s:%d: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                    \
    } while (0)

/* Nothing checks the slot number or the type the caller casts the result to, so a wrong constant
   or signature compiles and shows up only at run time. */
static void* Slot(void* object, int slot) { return ((Object*)object)->vtbl[slot]; }

/* Returns the interface with a reference the caller must release, or NULL when the object refuses
   it. */
static void* Query(void* object, const GUID* iid) {
    /* Starts as a value that is neither NULL nor a real object, so the check after a refusal
       proves that the library cleared the output itself. */
    void* out = (void*)1;
    int32_t hr = ((QueryInterfaceFn)Slot(object, 0))(object, iid, &out);
    if (hr != 0) {
        CHECK(out == NULL);
        return NULL;
    }
    return out;
}

static unsigned long AddRef(void* object) { return ((CountFn)Slot(object, 1))(object); }
static unsigned long Release(void* object) { return ((CountFn)Slot(object, 2))(object); }

/* The host's own IVideoHost, a table of C functions: no allocator, no GL, every parameter left at the
 * value the library starts from. */
static int32_t HostQueryInterface(void* self, const GUID* iid, void** out) {
    (void)self;
    (void)iid;
    if (out)
        *out = NULL;
    /* The standard COM code for an interface that is not supported; the cast makes it a negative
       number. */
    return (int32_t)0x80004002;
}
/* Serves as both AddRef and Release. The host object has static storage, so no count is kept and
   it never reaches zero. */
static unsigned long HostCount(void* self) {
    (void)self;
    return 1;
}
static void HostDestroy(void* self) { (void)self; }
static int HostGetParam(void* self, unsigned index, void* out, int kind) {
    (void)self;
    (void)index;
    (void)out;
    (void)kind;
    return -1;
}
static int HostReserved(void* self) {
    (void)self;
    return 0;
}
/* The order is the interface: three IUnknown entries, two destructor slots, then HostGetParam at
   slot 5. Both destructor slots must be filled to keep the later entries in place, and they do
   nothing because the object is static. */
static void* g_hostTable[11] = {(void*)HostQueryInterface, (void*)HostCount, (void*)HostCount, (void*)HostDestroy,
                                (void*)HostDestroy, (void*)HostGetParam, (void*)HostReserved, (void*)HostReserved,
                                (void*)HostReserved, (void*)HostReserved, NULL /* GetHostInfo: not asked */};
static Object g_host = {g_hostTable};

/* An 8 x 6 BGRA picture rendered by the effect, once top-down and once with a flag byte of 2 (any
 * byte but 0 means bottom-up): both succeed and keep the source's alpha. */
static void CheckRender(void* effect) {
    unsigned char src[8 * 6 * 4], dst[8 * 6 * 4];
    for (int i = 0; i < (int)sizeof src; ++i)
        src[i] = (unsigned char)(i * 37 + 11);
    bool (*render)(void*, void*, FrameParams*, FrameParams*, FrameParams*, void*) =
        (bool (*)(void*, void*, FrameParams*, FrameParams*, FrameParams*, void*))Slot(effect, kFxRender);
    for (int flag = 0; flag <= 2; flag += 2) {
        /* A row is 8 pixels of 4 bytes, hence a span of 32. Source and destination carry the same
           flag, so their rows run the same way and the alpha bytes can be compared at equal
           offsets. */
        FrameParams s = {src, 8, 6, 32, 4, 0, 0, 0, (unsigned char)flag};
        FrameParams d = {dst, 8, 6, 32, 4, 0, 0, 0, (unsigned char)flag};
        /* Refilled before each pass, so a render that writes nothing cannot pass on what the
           previous one left behind. */
        memset(dst, 0x5A, sizeof dst);
        CHECK(render(effect, &g_host, &s, NULL, &d, NULL));
        int alphaKept = 1;
        for (int i = 3; i < (int)sizeof src; i += 4)
            alphaKept = alphaKept && dst[i] == src[i];
        CHECK(alphaKept);
    }
}

/* Takes over the caller's only reference: the count must be 1 on entry, and the effect is gone on
   return. */
static void CheckEffect(void* effect, unsigned index) {
    const char* name = ((const char* (*)(void*))Slot(effect, kFxGetName))(effect);
    CHECK(name != NULL && name[0] != 0);
    CHECK(((int32_t(*)(void*))Slot(effect, kFxGetCaps))(effect) == 961);

    EffectParamSetup setup;
    /* With 0xEE everywhere beforehand, finding 1 at offset 272 shows that the library wrote that
       byte. */
    memset(&setup, 0xEE, sizeof setup);
    bool first = ((bool (*)(void*, unsigned, EffectParamSetup*))Slot(effect, kFxEnumParam))(effect, 0, &setup);
    /* An effect without parameters returns false for index 0 and passes, since there is then no
       record to look at. */
    CHECK(!first || setup.raw[272] == 1); /* bShown */
    CHECK(!((bool (*)(void*, unsigned, EffectParamSetup*))Slot(effect, kFxEnumParam))(effect, 1000, &setup));
    CHECK(((const char* (*)(void*, unsigned))Slot(effect, kFxEnumPreset))(effect, 1000) == NULL);
    CHECK(!((bool (*)(void*, unsigned, unsigned, void*))Slot(effect, kFxEnumPresetData))(effect, 0, 0, NULL));
    /* The GPU capability check refuses a null host and record rather than crashing. */
    CHECK(!((bool (*)(void*, void*, void*, void*, unsigned))Slot(effect, kFxGetGPUCaps))(effect, NULL, NULL, NULL, 0));

    CHECK(Query(effect, &kIUnknown) == effect);
    Release(effect);
    CHECK(Query(effect, &kVideoEffect) == effect);
    Release(effect);
    CHECK(Query(effect, &kVideoGPUEffect) == effect);
    Release(effect);
    void* tips = Query(effect, &kParamToolTip);
    /* The tool tip interface has a table of its own inside the effect, so its address has to
       differ, unlike the three queries above. */
    CHECK(tips != NULL && tips != effect);
    if (tips) {
        ((const char* (*)(void*, unsigned))Slot(tips, 5))(tips, 0);
        CHECK(((const char* (*)(void*, unsigned))Slot(tips, 5))(tips, 1000) == NULL);
        /* COM identity: asking any interface of an object for IUnknown must lead to the same
           pointer. This query adds a reference, which the Release(effect) below gives back;
           Release(tips) pays for the first query. */
        CHECK(Query(tips, &kIUnknown) == effect);
        Release(effect);
        Release(tips);
    }
    CheckRender(effect);
    /* Works only if the queries above were balanced. A reference left on the effect would give 3
       here, and the last Release would not reach 0. */
    CHECK(AddRef(effect) == 2);
    CHECK(Release(effect) == 1);
    CHECK(Release(effect) == 0);
    printf("effect %u: %s\n", index, name ? name : "(null)");
}

/* Two-by-two BGRA pictures through three slots spread over the table. */
static void CheckFrameProcessor(void* processor) {
    unsigned char src[16], dst[16], one[4];
    for (int i = 0; i < 16; ++i)
        src[i] = (unsigned char)(i + 1);
    memset(dst, 0, sizeof dst);
    memset(one, 0, sizeof one);
    FrameParams s = {src, 2, 2, 8, 4, 0, 0, 0, false};
    FrameParams d = {dst, 2, 2, 8, 4, 0, 0, 0, false};
    FrameParams o = {one, 1, 1, 4, 4, 0, 0, 0, false};
    typedef bool (*TwoFrames)(void*, FrameParams*, FrameParams*);
    CHECK(((TwoFrames)Slot(processor, kFpCopy))(processor, &s, &d));
    CHECK(memcmp(src, dst, 16) == 0);
    CHECK(((bool (*)(void*, FrameParams*))Slot(processor, kFpFlipFrameInPlace))(processor, &d));
    /* The bytes were 1 to 16 in two rows of eight, so after the flip the picture reads 9 to 16,
       then 1 to 8. */
    CHECK(memcmp(dst, src + 8, 8) == 0 && memcmp(dst + 8, src, 8) == 0);
    /* Left equals right and top equals bottom, yet this names one pixel, at column 1 of row 1. Its
       offset is 1 * 8 + 1 * 4 = 12, so bytes 13 to 16 are expected. */
    Rect corner = {1, 1, 1, 1};
    CHECK(((bool (*)(void*, FrameParams*, Rect*, FrameParams*, int))Slot(processor, kFpResizeCrop))(processor, &s, &corner, &o, 0));
    CHECK(memcmp(one, src + 12, 4) == 0);
}

/* Borrows the library, but owns the services reference it gets from it and releases that at the
   end. */
static void CheckServices(void* library) {
    void* primary = ((void* (*)(void*))Slot(library, kLibGetProductServices))(library);
    CHECK(primary != NULL);
    if (!primary)
        return;
    CHECK(Query(primary, &kProductServices) == primary);
    Release(primary);
    CHECK(Query(primary, &kProductServicesGPU) == primary);
    Release(primary);

    CHECK(!((bool (*)(void*))Slot(primary, SERVICES_SLOT(16)))(primary)); /* ForceUseCPU */
    ((bool (*)(void*))Slot(primary, SERVICES_SLOT(9)))(primary);          /* KnobsDragVertical */
    ((bool (*)(void*))Slot(primary, SERVICES_SLOT(12)))(primary);         /* CropOverscan */
    ((void (*)(void*, const char*))Slot(primary, SERVICES_SLOT(11)))(primary, "en"); /* SetLanguage */
    ((void (*)(void*, unsigned, bool))Slot(primary, SERVICES_SLOT(13)))(primary, 0x02, false);
    HostInfo info = {"C Host", "https://help.example/c", 3, 4};
    /* The struct goes by value. At 24 bytes it is too large for registers under the x86-64 calling
       convention and is passed on the stack, so both sides must agree on its size. */
    CHECK(((int (*)(void*, HostInfo))Slot(primary, SERVICES_SLOT(15)))(primary, info) == 1); /* SetHostInfo */
    CHECK(((int (*)(void*, void*, char*))Slot(primary, SERVICES_SLOT(1)))(primary, NULL, NULL) == 1); /* SetHost */

    void* second = Query(primary, &kProductServices5);
    /* A different address means a second table in the same object, with its own slot numbering
       from position 1. */
    CHECK(second != NULL && second != primary);
    if (second) {
        HostInfoEx ex;
        memset(&ex, 0, sizeof ex);
        ex.nSize = sizeof ex;
        ((void (*)(void*, HostInfoEx*))Slot(second, SERVICES_SLOT(28)))(second, &ex); /* GetHostInfoEx */
        /* The name was set through the first table and is read through the second, so both must
           reach the same state. */
        CHECK(ex.pHostName && strcmp(ex.pHostName, "C Host") == 0);
        CHECK(ex.dwCaps == 3 && ex.dwInstanceID == 4);

        HostInfoEx in;
        memset(&in, 0, sizeof in);
        in.nSize = sizeof in;
        in.pHostName = "C Host 2";
        in.NLEVersion.nVersion = 9;
        in.NLEVersion.pCopyRight = "c notice";
        ((void (*)(void*, const HostInfoEx*))Slot(second, SERVICES_SLOT(27)))(second, &in); /* SetHostInfoEx */
        /* Cleared so that old answers cannot satisfy the checks below; this wipes nSize too, which
           is why it is set again. */
        memset(&ex, 0, sizeof ex);
        ex.nSize = sizeof ex;
        ((void (*)(void*, HostInfoEx*))Slot(second, SERVICES_SLOT(28)))(second, &ex);
        CHECK(ex.pHostName && strcmp(ex.pHostName, "C Host 2") == 0);
        CHECK(ex.NLEVersion.nVersion == 9);
        CHECK(ex.NLEVersion.pCopyRight && strcmp(ex.NLEVersion.pCopyRight, "c notice") == 0);
        ((void (*)(void*, const char*))Slot(second, SERVICES_SLOT(19)))(second, "EaselWorks"); /* SetWebHelpName */
        /* The first fifteen positions of the second table are IProductServices again. */
        CHECK(((int (*)(void*, HostInfo))Slot(second, SERVICES_SLOT(15)))(second, info) == 1);
        Release(second);
    }

    void* statistics = Query(primary, &kProductStatistics);
    CHECK(statistics != NULL && statistics != primary && statistics != second);
    if (statistics) {
        const char* names[] = {"A", "B"};
        ((void (*)(void*, const char**, int))Slot(statistics, 6))(statistics, names, 2); /* SetEffectsList */
        ((void (*)(void*, const char*, void*))Slot(statistics, 5))(statistics, "A", NULL); /* UpdateUsageStatistics */
        Release(statistics);
    }
    Release(primary);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: abi_host BUNDLE\n");
        return 2;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/Contents/x86_64-linux/EaselWorks.so", argv[1]);
    /* RTLD_NOW resolves the library's functions at once, so a missing one is reported here and not
       in the middle of a check. */
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "abi_host: %s\n", dlerror());
        return 1;
    }
    void* (*getLibrary)(void) = (void* (*)(void))dlsym(handle, "GetEffectsLibrary");
    bool (*canUnload)(void) = (bool (*)(void))dlsym(handle, "CanUnloadDLLNow");
    CHECK(getLibrary && canUnload);
    if (!getLibrary || !canUnload)
        return 1;
    CHECK(canUnload());

    void* library = getLibrary();
    CHECK(library != NULL);
    if (!library)
        return 1;
    /* Holding the library object must turn the answer from yes to no. */
    CHECK(!canUnload());
    CHECK(strcmp(((const char* (*)(void*))Slot(library, kLibGetName))(library), "Vorlaid Easel Works") == 0);
    CHECK(Query(library, &kIUnknown) == library);
    Release(library);
    CHECK(Query(library, &kEffectLibrary) == library);
    Release(library);

    void* (*createEffect)(void*, unsigned) = (void* (*)(void*, unsigned))Slot(library, kLibCreateEffect);
    /* Valid indices are 0 to 11, so 12 is the first one past the end. */
    CHECK(createEffect(library, 12) == NULL);
    for (unsigned i = 0; i < 12; ++i) {
        void* effect = createEffect(library, i);
        /* An index in range may give no effect. That is not counted as a failure; the printed
           lines show which effects were checked. */
        if (effect)
            CheckEffect(effect, i);
    }

    CheckServices(library);

    void* processor = ((void* (*)(void*))Slot(library, kLibGetFrameProcessor))(library);
    if (processor) {
        CHECK(Query(processor, &kFrameProcessor) == processor);
        Release(processor);
        CheckFrameProcessor(processor);
        /* CheckFrameProcessor only borrows the processor, so the one reference from the library is
           still here to give back. */
        CHECK(Release(processor) == 0);
    }
    void* saver = ((void* (*)(void*))Slot(library, kLibGetPresetSaver))(library);
    if (saver) {
        CHECK(Query(saver, &kPresetSaver) == saver);
        Release(saver);
        CHECK(Release(saver) == 0);
    }

    Release(library);
    /* The answer is expected to stay no even after the host has released the library object, and
       the program ends without calling dlclose. */
    CHECK(!canUnload());
    printf("abi_host: %d passed, %d failed\n", g_checks - g_failures, g_failures);
    return g_failures ? 1 : 0;
}
