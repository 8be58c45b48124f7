#!/usr/bin/env python3
# Writes a generated Chinese book of about MEGABYTES: chapters headed "第N章 ...", each of 30 to
# 80 indented paragraphs of random sentences. The same arguments always give the same bytes.
# usage: generate_book.py PATH MEGABYTES ENCODING [--quotes] [--title TITLE] [--limit BYTES]
import argparse
import random

parser = argparse.ArgumentParser()
parser.add_argument("path")
parser.add_argument("megabytes", type=int)
parser.add_argument("encoding")
# One sentence in ten in quotation marks.
parser.add_argument("--quotes", action="store_true")
parser.add_argument("--title")
# Never more bytes than this: the book ends with the last whole chapter that fits.
parser.add_argument("--limit", type=int)
args = parser.parse_args()

random.seed(20240607)
# Common characters that GBK holds; sentences of 8 to 40 characters with a comma or two.
chars = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理世车"
sents = []
for _ in range(20000):
    n = random.randint(8, 40)
    s = "".join(random.choice(chars) for _ in range(n))
    if n > 15:
        k = random.randint(4, n - 4)
        s = s[:k] + "，" + s[k:]
    s += random.choice("。。。！？；")
    if args.quotes and random.random() < 0.1:
        s = "“" + s + "”"
    sents.append(s)
target = args.megabytes * 1024 * 1024
size = 0
chapter = 0
with open(args.path, "wb") as out:
    if args.title:
        heading = ("%s\n\n" % args.title).encode(args.encoding)
        out.write(heading)
        size += len(heading)
    while size < target:
        chapter += 1
        lines = ["第%d章 %s\n" % (chapter, random.choice(sents)[:12])]
        for _ in range(random.randint(30, 80)):
            lines.append("\u3000\u3000" + "".join(random.choice(sents) for _ in range(random.randint(1, 8))) + "\n")
        data = "".join(lines).encode(args.encoding)
        if args.limit and size + len(data) > args.limit:
            break
        out.write(data)
        size += len(data)
