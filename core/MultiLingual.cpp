/*
 * Forwards translation requests to a held translator, and gives callers a lookup that falls back
 * to plain text when no translation comes back. The forwarding methods answer 0 or false unless
 * the object is both enabled and has a translator. The helper asks its source for
 * IID_IMultiLingual on each call, so a 0 from a disabled object leads to the default text.
 */
#include "core/MultiLingual.h"

#include <cstring>

CMultiLingualBase::~CMultiLingualBase() {
    if (m_pTranslator)
        m_pTranslator->Release();
}

int CMultiLingualBase::TranslateEffect(const char* language, EffectLangItemType item, const char* effect,
                                       const char* key, const char* defaultText, char* out, int size) {
    if (!m_bEnabled || !m_pTranslator)
        return 0;
    return m_pTranslator->TranslateEffect(language, item, effect, key, defaultText, out, size);
}

int CMultiLingualBase::TranslateCommon(const char* language, EffectLangItemType item, const char* key, char* out,
                                       int size) {
    if (!m_bEnabled || !m_pTranslator)
        return 0;
    return m_pTranslator->TranslateCommon(language, item, key, out, size);
}

int CMultiLingualBase::GetLang() {
    if (!m_bEnabled || !m_pTranslator)
        return 0;
    return m_pTranslator->GetLang();
}

bool CMultiLingualBase::InitControlSetFromXml(_tagUIExtraControlSet* set) {
    if (!m_bEnabled || !m_pTranslator)
        return false;
    return m_pTranslator->InitControlSetFromXml(set);
}

TranslationHelper::TranslationHelper(IUnknown* source, const char* language) : m_pSource(source) {
    // Copies at most two characters; the third byte stays 0 from the member initializer, so "eng"
    // is kept as "en".
    if (language)
        std::strncpy(m_szLanguage, language, sizeof m_szLanguage - 1);
}

const char* TranslationHelper::TranslateCommon(EffectLangItemType item, const char* key, const char* defaultText,
                                               bool* translated) {
    // Clears the previous call's text, which would otherwise remain when nothing is written.
    m_szResult[0] = 0;
    int r = 0;
    if (m_pSource) {
        void* out = nullptr;
        if (m_pSource->QueryInterface(IID_IMultiLingual, &out) == S_OK && out) {
            IMultiLingual* lingual = static_cast<IMultiLingual*>(out);
            r = lingual->TranslateCommon(m_szLanguage, item, key, m_szResult, kResultSize);
            // Gives back the reference QueryInterface added; the text is already in m_szResult.
            lingual->Release();
        }
    }
    // A translator may have written without terminating; whatever it wrote ends inside the buffer.
    m_szResult[kResultSize - 1] = 0;
    const char* fallback = defaultText ? defaultText : key;
    // With r at 0, key "ok" and a null defaultText, the result is "ok".
    if (r <= 0 && fallback) {
        std::strncpy(m_szResult, fallback, kResultSize - 1);
        m_szResult[kResultSize - 1] = 0;
    }
    if (translated)
        *translated = r > 0;
    return m_szResult;
}
