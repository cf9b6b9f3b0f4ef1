/*
 * Holds the Chinese captions in one list that is built on the first call and handed out by
 * reference, so all callers share it until the program ends.
 */
#pragma once

#include <QStringList>

// The push-button and label captions of the form that switch language.
inline const QStringList &switchedCaptions()
{
    // The texts are exact: some end in a full-width colon, others in an ASCII one, and one has
    // three trailing spaces, so tidying them would break a comparison with the form.
    static const QStringList captions = {
        QStringLiteral("添加动作"),     QStringLiteral("更新动作"),     QStringLiteral("插入动作"),
        QStringLiteral("上移动作"),     QStringLiteral("下移动作"),     QStringLiteral("删除动作"),
        QStringLiteral("删除全部"),     QStringLiteral("读取角度"),     QStringLiteral("读取偏差"),
        QStringLiteral("下载偏差"),     QStringLiteral("复位舵机"),     QStringLiteral("打开动作文件"),
        QStringLiteral("保存动作文件"), QStringLiteral("串联动作文件"), QStringLiteral("下载"),
        QStringLiteral("单个擦除"),     QStringLiteral("全部擦除"),     QStringLiteral("动作组运行"),
        QStringLiteral("停止"),         QStringLiteral("上"),           QStringLiteral("下"),
        QStringLiteral("前"),           QStringLiteral("后"),           QStringLiteral("左右成组："),
        QStringLiteral("转向偏差："),   QStringLiteral("动作时间:"),    QStringLiteral("总时长:   "),
        QStringLiteral("动作组:"),
    };
    return captions;
}
