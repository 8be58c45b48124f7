// Writes ecma_cases.json: regular expressions with the answers of a real ECMAScript engine, for
// EcmaRegExpTest to hold our engine to. Each row gives the pattern, its flags ("m", "i"), the
// subject and either every match of a global search as [start, length] in UTF-16 code units
// (after an empty match the search moves on by one unit) or "SyntaxError".
//
// Re-run after changing the rows (Node 20 or later):
//   node tests/app/data/regex/make_fixture.js > tests/app/data/regex/ecma_cases.json
'use strict';

const R = String.raw;
const TAB = '\t';

// The built-in chapter expressions, stored with real TAB characters, and the sentence end.
const chapter1 = '^([ ' + TAB + ']*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]([ ' + TAB + ']+).{0,30}';
const chapter2 = '^([ ' + TAB + ']*)(第{0,1})([序零〇一二两三四五六七八九十百千万a-zA-Z0-9]{1,7})[章节卷集部篇回言]';
const epubMarker = R`(\u200B\u200B\u200B\u200B).{0,60}(\u200B\u200B\u200B\u200B)`;
const sentenceEnd = R`[\.!?~。！？；;]+”*`;
const ZW4 = '\u200B'.repeat(4);

const book = '前言的文字\n第一章 开端\n正文。第二段！\n第二章 风起云涌\n更多内容\n第十二章\t标题\n';
const longBook = Array.from({length: 40}, (_, i) => `第${i + 1}章 标题${i}\n这是正文，第${i}段。\n`).join('');

const groups = {
  chapter: [
    [chapter1, 'm', book],
    [chapter1, 'm', book.replace(/\n/g, '\r\n')],
    [chapter1, 'm', '  第三章 缩进的标题\n\t第四卷\t制表符\n　第五章 全角空格不算\n'],
    [chapter1, 'm', '第一章 ' + '长'.repeat(40) + '\n'],
    [chapter1, 'm', '序章 开始\n第十二回 英雄\n卷一 不是\nABC章 拉丁\n12345678章 太长\n第二〇三节 数字'],
    [chapter1, 'm', '第3章正文紧跟\n第4章\n'],
    [chapter1, 'm', '文字\u2028第一章 行分隔符后\u2029第二章 段分隔符后\r第三章 回车后'],
    [chapter1, 'm', '文字\u0085第一章 NEL 之后不是行首\u000b第二章 VT 之后也不是'],
    [chapter1, 'm', longBook],
    [chapter1, 'm', longBook.replace(/\n/g, '\r\n')],
    [chapter1, 'm', longBook + '\u2028第九十九章 末尾'],
    [chapter1, '', book],
    [chapter2, 'm', '第3章正文紧跟\n第4章\n前言 第5章\n第六章'],
    [chapter2, 'm', book.replace(/\n/g, '\r\n')],
    [epubMarker, '', '\n\n' + ZW4 + '第一章 标题' + ZW4 + '\n正文\n' + ZW4 + '第二章' + ZW4 + '\n'],
    [epubMarker, '', ZW4 + 'x'.repeat(60) + ZW4 + ZW4 + 'x'.repeat(61) + ZW4],
    [epubMarker, '', ZW4 + '跨\n行' + ZW4],
  ],
  sentence: [
    [sentenceEnd, '', '你好。“他说！”再见'],
    [sentenceEnd, '', 'Hi... there?! ok~~ yes'],
    [sentenceEnd, '', '一；二;三。”” 后'],
    [sentenceEnd, '', '没有句末'],
    [sentenceEnd, '', '？！。'],
  ],
  dot: [
    ['.', '', 'a\nb\rc\u2028d\u2029e\u0085f\u000bg\u000ch'],
    ['.+', '', 'ab\ncd\r\nef\u2028gh'],
    ['.+', 'm', 'ab\ncd\r\nef\u2028gh'],
    ['[^]', '', 'a\n\u2028'],
    ['[]', '', 'abc'],
    [R`a.c`, '', 'abc a\nc a\u2029c a\u3000c'],
  ],
  anchors: [
    ['^', 'm', 'a\r\nb\u2028c\u2029d\u000b\u000ce\u0085f\n'],
    ['$', 'm', 'a\r\nb\u2028c\u2029d\n'],
    ['^$', 'm', '\r\n\n\r'],
    [R`^\w+$`, 'm', 'one\ntwo three\r\nfour'],
    ['^a', '', 'aa\na'],
    ['a$', '', 'a\na'],
    ['a$', '', 'a\n'],
    ['^', '', 'abc'],
    ['$', '', 'abc'],
    [R`(?:^|,)x`, 'm', 'x,x\nx;x'],
    [R`^.`, 'm', '\r\n\r\nz'],
    [R`^\n`, 'm', 'a\r\n\n'],
    [R`x|^`, 'm', 'ax\r\nb'],
    [R`^[^a]`, 'm', 'a\r\nb'],
    [R`^\s`, 'm', 'x\r\n y'],
  ],
  space: [
    [R`\s`, '', '\t\n\u000b\u000c\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff'],
    [R`\s`, '', 'a\u0085b\u180ec\u200bd\u2060e\u00adf'],
    [R`\S+`, '', 'ab\u00a0cd\u0085ef\u3000gh'],
    [R`[\s]+`, '', 'a \t\u3000b'],
    [R`[^\s]+`, '', 'ab \u180ecd'],
    [R`[\S\s]`, '', 'a '],
    [R`[^\S]`, '', 'a b\u00a0c'],
    [R`\s+`, 'i', 'A\u2028\u2029B'],
  ],
  word: [
    [R`\w+`, '', 'abc_123 é ß π x9'],
    [R`\W+`, '', 'abc_123 é ß π x9'],
    [R`\d+`, '', 'a12b٣٤5０'],
    [R`\D+`, '', 'a12b٣'],
    [R`\b\w`, '', 'one two-three éfour'],
    [R`\B.`, '', 'ab cd'],
    [R`\b`, '', 'é a_b'],
    [R`[\w-]+`, '', 'a-b c_d'],
    [R`\bfoo\b`, 'i', 'FOO foobar Foo'],
  ],
  ignoreCase: [
    ['abc', 'i', 'ABC abc AbC'],
    ['[a-z]+', 'i', 'Hello WORLD'],
    ['[^a-z]', 'i', 'aZ1'],
    ['s', 'i', 's S \u017f'],
    ['\u017f', 'i', 's S \u017f'],
    ['k', 'i', 'k K \u212a'],
    ['\u212a', 'i', 'k K \u212a'],
    ['\u00b5', 'i', '\u00b5 \u03bc \u039c'],
    ['\u03c3', 'i', '\u03c3 \u03c2 \u03a3'],
    ['\u00df', 'i', '\u00df \u1e9e SS'],
    ['\u01c5', 'i', '\u01c4 \u01c5 \u01c6'],
    ['i', 'i', 'i I \u0130 \u0131'],
    ['\u0131', 'i', 'i I \u0130 \u0131'],
    ['\u03c9', 'i', '\u03c9 \u03a9 \u2126'],
    ['[\u00e0-\u00fe]+', 'i', '\u00c0\u00c9\u00de\u00d7'],
    ['\u00ff', 'i', '\u00ff \u0178'],
    ['привет', 'i', 'ПРИВЕТ Привет'],
    ['\u1f80', 'i', '\u1f80 \u1f88'],
    ['\uff41', 'i', '\uff21 \uff41'],
    [R`\w`, 'i', '\u017f\u212aK'],
    [R`\W`, 'i', 'k\u017f\u212a'],
    [R`[^\W]`, 'i', 'k\u017f'],
    [R`[\u0400-\u040f]`, 'i', '\u0450\u0400a'],
    [R`(\w)\1`, 'i', 'aA bB cd'],
  ],
  surrogate: [
    ['.', '', '\ud83d\ude00'],
    ['\ud83d\ude00', '', 'a\ud83d\ude00b'],
    [R`[😀]`, '', '\ud83d\ude00'],
    [R`\uD83D`, '', '\ud83d\ude00'],
    [R`^.$`, '', '\ud83d\ude00'],
    [R`^..$`, '', '\ud83d\ude00'],
    [R`[\uDC00-\uDFFF]`, '', 'a\ud83d\ude00\ud83d\ude01'],
    [R`\ud83d\ude00+`, '', '\ud83d\ude00\ude00\ude00'],
  ],
  empty: [
    ['a*', '', 'baaac'],
    ['(?:)', '', 'abc'],
    ['x?', '', 'xax'],
    ['', '', 'ab'],
    ['a|', '', 'bab'],
    ['(?:|a)*', '', 'aaa'],
    ['(a*?)*', '', 'aa'],
    ['(?:|a){1,}', '', 'aaa'],
    ['(?:|a){2}', '', 'aaa'],
    ['(?:a|b?)+?c', '', 'abc'],
    [R`(?:\b|a)*`, '', 'ab a'],
    ['(?:a?)*?b', '', 'aab'],
    // A repeated capturing group whose first alternative is empty.
    ['(|a)+', '', 'aab'],
    ['(|ab)+', '', 'ababa'],
    ['(|a){2,}', '', 'aaab'],
    ['((|a))+', '', 'aab'],
    ['(?<n>|a)+', '', 'aab'],
    ['(|a){2,3}x', '', 'aaaax'],
    ['(|a)+?b', '', 'aab'],
  ],
  quantifier: [
    ['a{2,3}', '', 'aaaaa'],
    ['a{2,3}?', '', 'aaaaa'],
    ['a{2,}', '', 'a aa aaa'],
    ['a{0}b', '', 'ab'],
    ['a+?', '', 'aaa'],
    ['a??b', '', 'ab b'],
    ['(ab){2}', '', 'ababab'],
    [R`\d{1,7}`, '', '12345678901'],
    ['x*y', '', 'xxy y xx'],
  ],
  look: [
    [R`(?<=\$)\d+`, '', '$10 and $20 and 30'],
    [R`(?<!\$)\b\d+`, '', '$10 and 20'],
    [R`(?<=第)\d+(?=章)`, '', '第12章 第3节 第45章'],
    [R`(?<=^|,)\w`, 'm', 'a,b\nc'],
    [R`(?<![a-z])\d`, 'i', 'A1 2 b3'],
    [R`(?!a)\w`, '', 'abc'],
    [R`\w(?=\d)`, '', 'a1 b c2'],
    ['(?=a)*', '', 'ab'],
    ['(?=a)+a', '', 'ba'],
    ['(?=a){0}b', '', 'b'],
    [R`(?=(\d+))\1x`, '', '123x 45'],
    [R`(?<=ab|c)d`, '', 'abd cd bd'],
  ],
  backReference: [
    [R`(a)\1`, '', 'aa a'],
    [R`(a)|\1b`, '', 'b'],
    [R`\1(a)`, '', 'aa'],
    [R`(a\1)`, '', 'a'],
    [R`(?:(a)|b)\1c`, '', 'bc aac'],
    [R`(?<q>['"]).*?\k<q>`, '', `'x' "y" 'z"`],
    [R`\k<n>(?<n>x)`, '', 'xx'],
    [R`(a)?\1b`, '', 'b ab aab'],
    [R`(\d)(\d)\2\1`, '', '1221 1234'],
    [R`(?<a>.)\k<a>`, 'i', 'aA'],
    // Each iteration of a loop clears the captures inside it.
    [R`(?:(a)|b)+\1`, '', 'aba abab'],
    [R`(?:(a)|b\1)+`, '', 'abab'],
    [R`(?:(?:(a)|b)c)*\1d`, '', 'acbcd acacd'],
    [R`(?:(a)|b){2}\1`, '', 'baa ab'],
    // A repeated reference inside its own group, still unset.
    [R`(a\1{2})`, '', 'a'],
    [R`(\1+)b`, '', 'b'],
  ],
  annexB: [
    [R`\c`, '', '\\c'],
    [R`\cJ`, '', 'a\nb'],
    [R`\c1`, '', '\\c1'],
    [R`[\c1]`, '', '\u0011'],
    [R`[\c_]`, '', '\u001f'],
    [R`[\c]`, '', '\\c'],
    [R`\8`, '', '8'],
    [R`\18`, '', '\u00018'],
    [R`(a)\10`, '', 'aa\u0008'],
    [R`\08`, '', '\u00008'],
    [R`\012`, '', '\n'],
    [R`\400`, '', ' 0'],
    [R`[\1]`, '', '\u0001'],
    [R`[\b]`, '', '\u0008b'],
    [R`[\B]`, '', 'B'],
    [R`\a\-\/\q`, '', 'a-/q'],
    [R`\k<x>`, '', 'k<x>'],
    [R`\k`, '', 'k'],
    ['a{', '', 'a{'],
    ['a{1', '', 'a{1'],
    ['a{,5}', '', 'a{,5}'],
    ['x{2}{', '', 'xx{'],
    ['}', '', '}'],
    [']', '', ']'],
    [R`\u{41}`, '', 'u'.repeat(41)],
    [R`\x4`, '', 'x4'],
    [R`\x41\u0042`, '', 'AB'],
    [R`\u004`, '', 'u004'],
    [R`\p{L}`, '', 'p{L}'],
    [R`[\d-z]`, '', '-z5a'],
    [R`[a-\d]`, '', '-a5b'],
    [R`[--/]`, '', '-./'],
    [R`[a-]`, '', '-a'],
    [R`[\]]`, '', ']'],
    [R`\0`, '', '\u0000'],
    [R`[\0-\x1f]`, '', '\u0000\u001f '],
    [R`\t\n\v\f\r`, '', '\t\n\u000b\u000c\r'],
    [R`(?<𝒜>a)\k<𝒜>`, '', 'aa'],
    [R`(?<\u0061>a)\k<a>`, '', 'aa'],
  ],
  invalid: [
    ['(', '', ''],
    [')', '', ''],
    ['[', '', ''],
    ['\\', '', ''],
    ['[b-a]', '', ''],
    ['a{2,1}', '', ''],
    ['(?<n>a)(?<n>b)', '', ''],
    ['(?<n>a)|(?<n>b)', '', ''],
    [R`(?<n>a)\k<x>`, '', ''],
    [R`(?<n>a)\k`, '', ''],
    [R`(?<n>a)[\k]`, '', ''],
    ['*a', '', ''],
    ['a**', '', ''],
    ['a*?+', '', ''],
    ['+', '', ''],
    ['?', '', ''],
    ['{1}', '', ''],
    ['a{1}{2}', '', ''],
    ['a|*', '', ''],
    ['(?i)a', '', ''],
    ['(?<=a)*', '', ''],
    [R`\b+`, '', ''],
    ['^*', '', ''],
    ['(?<1a>x)', '', ''],
    ['(?<>x)', '', ''],
    ['(?x)', '', ''],
    ['[a-\\', '', ''],
    ['(?<=[)', '', ''],
    ['a)', '', ''],
  ],
};

function allMatches(pattern, flags, subject) {
  let re;
  try {
    re = new RegExp(pattern, 'g' + flags);
  } catch (e) {
    if (e instanceof SyntaxError)
      return 'SyntaxError';
    throw e;
  }
  const result = [];
  for (let m; (m = re.exec(subject)) !== null;) {
    result.push([m.index, m[0].length]);
    if (m[0].length === 0)
      re.lastIndex++;
  }
  return result;
}

const rows = [];
for (const [group, cases] of Object.entries(groups)) {
  cases.forEach(([pattern, flags, subject], i) => {
    rows.push({name: `${group}_${i}`, pattern, flags, subject,
               expected: allMatches(pattern, flags, subject)});
  });
}
process.stdout.write('[\n' + rows.map((row) => JSON.stringify(row)).join(',\n') + '\n]\n');
