#include "shell/bridge_script.h"

namespace tovu {

std::string bridge_script() {
  // Byte arrays travel as a list of numbers under "raw"; everything else as JSON text under
  // "args". A result arrives as the JSON text the program wrote and is parsed here, so the page
  // sees its keys in the written order. A rejection always carries the error text itself.
  return R"JS((function () {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.tovuBridge;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  function message(command, args) {
    if (args instanceof ArrayBuffer) return {command, raw: Array.from(new Uint8Array(args))};
    if (ArrayBuffer.isView(args)) {
      return {command, raw: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength))};
    }
    const text = JSON.stringify(args === undefined ? {} : args);
    return text === undefined ? {command} : {command, args: text};
  }
  function invoke(command, args) {
    try {
      return post(message(String(command), args)).then(function (text) {
        return JSON.parse(text);
      }, function (error) {
        throw (error instanceof Error) ? error.message : error;
      });
    } catch (error) {
      return Promise.reject(String(error && error.message || error));
    }
  }
  Object.defineProperty(window, 'tovuBridge', {
    value: Object.freeze({invoke}), enumerable: false, configurable: false, writable: false
  });
})();
)JS";
}

}  // namespace tovu
