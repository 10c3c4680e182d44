// The terminal's output on its way to the terminal component: the
// program's blinking text made a style the page can show, and its request
// for keys reported with their modifiers picked out for the page.
"use strict";

window.quendarParts = window.quendarParts || {};

(function (page) {
  // The terminal component draws no blinking text, but keeps italics as a
  // class the page can style. The program never asks for italics, so the
  // blink on and off codes of each SGR sequence (5, 25) become the italic
  // ones (3, 23) on the way to the component, and style.css makes italics
  // blink. Sequences may be cut across messages: the state carries over.
  // The component does not know the program's request for keys reported
  // with their modifiers (Esc [ > 4 ; n m, n 0 or none to end it): the
  // mapper hands its level to `onKeyReports`, and the page does the
  // reporting (keys.js).
  function makeBlinkMapper(onKeyReports = () => {}) {
    let state = 0;      // 0 text, 1 after ESC, 2 inside CSI
    let params = [];    // bytes of the CSI sequence so far
    const ESC = 0x1b;
    function mapParams(bytes) {
      const parts = String.fromCharCode.apply(null, bytes).split(";");
      for (let i = 0; i < parts.length; i++) {
        if (parts[i] === "38" || parts[i] === "48") {
          i += parts[i + 1] === "2" ? 4 : 2;  // a colour's own numbers
          continue;
        }
        if (parts[i] === "5") parts[i] = "3";
        else if (parts[i] === "25") parts[i] = "23";
      }
      return parts.join(";");
    }
    return function (input) {
      const out = [];
      for (const b of input) {
        if (state === 0) {
          if (b === ESC) state = 1;
          out.push(b);
        } else if (state === 1) {
          out.push(b);
          if (b === 0x5b) { state = 2; params = []; } else if (b !== ESC) state = 0;
        } else if (b >= 0x30 && b <= 0x3f && params.length < 64) {
          params.push(b);
        } else {
          const privateMark = params.length > 0 && params[0] === 0x3e;  // ">"
          const plain = String.fromCharCode.apply(null, params);
          if (b === 0x6d && privateMark) {
            const level = /^>4(?:;(\d*))?$/.exec(plain);
            if (level) onKeyReports(Number(level[1] || 0));
          }
          const text = b === 0x6d && !privateMark ? mapParams(params) : plain;
          for (let i = 0; i < text.length; i++) out.push(text.charCodeAt(i));
          out.push(b);
          state = b === ESC ? 1 : 0;
        }
      }
      return Uint8Array.from(out);
    };
  }

  page.makeBlinkMapper = makeBlinkMapper;
})(window.quendarParts);
