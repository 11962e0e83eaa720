// The library object's translation side. It is present for hosts that look for it, but nothing
// in this library enables it, so the library object answers IID_IMultiLingual with E_NOINTERFACE.
#pragma once

#include "core/Interfaces.h"

// What a translator object offers: IUnknown, then the four translation operations.
class IMultiLingualTranslator : public IUnknown {
public:
    virtual int TranslateEffect(const char* language, EffectLangItemType item, const char* effect, const char* key,
                                const char* defaultText, char* out, int size) = 0;
    virtual int TranslateCommon(const char* language, EffectLangItemType item, const char* key, char* out, int size) = 0;
    virtual int GetLang() = 0;
    virtual bool InitControlSetFromXml(_tagUIExtraControlSet* set) = 0;
};

class CMultiLingualBase : public IMultiLingual {
public:
    CMultiLingualBase() = default;
    virtual ~CMultiLingualBase();
    CMultiLingualBase(const CMultiLingualBase&) = delete;
    CMultiLingualBase& operator=(const CMultiLingualBase&) = delete;

    int TranslateEffect(const char* language, EffectLangItemType item, const char* effect, const char* key,
                        const char* defaultText, char* out, int size) override;
    int TranslateCommon(const char* language, EffectLangItemType item, const char* key, char* out, int size) override;
    int GetLang() override;
    bool InitControlSetFromXml(_tagUIExtraControlSet* set) override;

    bool IsMultiLingualEnabled() const { return m_bEnabled; }

protected:
    IMultiLingualTranslator* m_pTranslator = nullptr;  // counted
    int32_t m_nUnused = 0;
    bool m_bEnabled = false;
};

// Looks a text up through a source object's IMultiLingual, falling back to a default.
class TranslationHelper {
public:
    explicit TranslationHelper(IUnknown* source, const char* language = "en");
    TranslationHelper(const TranslationHelper&) = delete;
    TranslationHelper& operator=(const TranslationHelper&) = delete;

    // The translation of `key`, else `defaultText`, else `key`; the text lives in this helper until
    // its next call. `translated` (when given) tells whether a translation was found.
    const char* TranslateCommon(EffectLangItemType item, const char* key, const char* defaultText, bool* translated);

    static constexpr int kResultSize = 2048;

private:
    char m_szLanguage[3] = {0, 0, 0};
    char m_szResult[kResultSize] = {0};
    IUnknown* m_pSource = nullptr;
};
