/*
 * Stores each error's code, text and previous error in one shared context that is never modified,
 * so copying an OdError copies a pointer. Constructors that take a previous error copy it into the
 * chain. description walks that chain recursively, joining the texts with the separator.
 */
#include "OdError.h"

const wchar_t* const kOdPreviousErrorSeparator = L"\n Previous error: ";

struct OdError::Context {
  OdResult code;
  OdString text;
  std::shared_ptr<const OdError> previous;
};

OdError::OdError(OdResult code, const OdString& text, const OdError* previous)
    : m_context(std::make_shared<const Context>(
          Context{code, text, previous ? std::make_shared<const OdError>(*previous) : nullptr})) {}

OdError::OdError(OdResult code) : OdError(code, odrxResultMessage(code), nullptr) {}

OdError::OdError(const OdString& userText) : OdError(eExtendedError, userText, nullptr) {}

OdError::OdError(OdResult code, const OdError& previous) : OdError(code, odrxResultMessage(code), &previous) {}

OdError::OdError(const OdString& userText, const OdError& previous) : OdError(eExtendedError, userText, &previous) {}

OdError::~OdError() = default;

OdResult OdError::code() const { return m_context->code; }

OdString OdError::description() const {
  OdString text = m_context->text;
  // With one earlier error the result is this text, the separator, then that error's full
  // description, which may itself go on.
  if (m_context->previous) text += kOdPreviousErrorSeparator + m_context->previous->description();
  return text;
}

const OdError* OdError::previousError() const { return m_context->previous.get(); }
