<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>QtSmoke</name>
    <message>
        <source>音效设置</source>
        <translation>Sound settings</translation>
    </message>
</context>
</TS>
